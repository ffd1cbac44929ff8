// Text from outside any package (file names, names the user gives) on its way
// into the parts the engine writes, and onto a terminal or into the log.

#include "log/VisibleText.h"
#include "merge/automation/AutomationError.h"
#include "merge/package/Xml.h"

#include <gtest/gtest.h>

#include <string>

namespace tavisk {
namespace {

const std::string replacement = "\xEF\xBF\xBD"; // U+FFFD

struct TextCase {
    const char* what;
    std::string given;
    std::string valid; // Xml::validText
    std::string shown; // VisibleText
};

const TextCase textCases[] = {
    {"ASCII", "Quarterly review", "Quarterly review", "Quarterly review"},
    {"UTF-8 of two, three and four bytes", "Pr\xC3\xA4sentation \xE2\x82\xAC \xF0\x9F\x98\x80",
     "Pr\xC3\xA4sentation \xE2\x82\xAC \xF0\x9F\x98\x80", "Pr\xC3\xA4sentation \xE2\x82\xAC \xF0\x9F\x98\x80"},
    {"Latin-1 byte", "Pr\xE4sentation", "Pr\xC3\xA4sentation", "Pr\\xe4sentation"},
    {"Windows-1252 bytes below 0xA0", "\x80 \x93quoted\x94 \x9F", "\xE2\x82\xAC \xE2\x80\x9Cquoted\xE2\x80\x9D \xC5\xB8",
     "\\x80 \\x93quoted\\x94 \\x9f"},
    {"bytes Windows-1252 leaves unassigned", "\x81\x8D\x8F\x90\x9D", replacement + replacement + replacement + replacement + replacement,
     "\\x81\\x8d\\x8f\\x90\\x9d"},
    {"C0 controls", std::string("a\x01" "b\x1b[31mc\0d", 11), "a" + replacement + "b" + replacement + "[31mc" + replacement + "d",
     "a\\x01b\\x1b[31mc\\x00d"},
    {"tab and line ends", "a\tb\nc\rd", "a\tb\nc\rd", "a\tb\\x0ac\\x0dd"},
    {"DEL and a C1 control in UTF-8", "a\x7F" "b\xC2\x9B" "c", "a\x7F" "b\xC2\x9B" "c", "a\\x7fb\\u009bc"},
    {"U+FFFE and U+FFFF", "a\xEF\xBF\xBE" "b\xEF\xBF\xBF", "a" + replacement + "b" + replacement,
     "a\xEF\xBF\xBE" "b\xEF\xBF\xBF"},
    {"U+FFFD itself", replacement, replacement, replacement},
    {"lone surrogate", "\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC", "\\xed\\xa0\\x80"},
    {"overlong forms", "\xC0\xAF \xE0\x80\xAF", "\xC3\x80\xC2\xAF \xC3\xA0\xE2\x82\xAC\xC2\xAF", "\\xc0\\xaf \\xe0\\x80\\xaf"},
    {"past U+10FFFF", "\xF4\x90\x80\x80", "\xC3\xB4" + replacement + "\xE2\x82\xAC\xE2\x82\xAC", "\\xf4\\x90\\x80\\x80"},
    {"sequence cut off at the end", "end\xE2\x82", "end\xC3\xA2\xE2\x80\x9A", "end\\xe2\\x82"},
    {"empty", "", "", ""},
};

TEST(OutsideTextTest, ValidTextAndVisibleText)
{
    for (const TextCase& c : textCases) {
        EXPECT_EQ(Xml::validText(c.given), c.valid) << c.what;
        EXPECT_EQ(Xml::validText(c.valid), c.valid) << c.what << ": valid text stays as it is";
        EXPECT_EQ(VisibleText(c.given), c.shown) << c.what;
    }
}

// What setText and setAttribute write reads back as the valid text, through the
// same reader that refuses what pugixml would have written of the raw bytes.
TEST(OutsideTextTest, TextAndAttributesSetFromOutsideReadBack)
{
    for (const TextCase& c : textCases) {
        pugi::xml_document doc;
        pugi::xml_node element = doc.append_child("a");
        Xml::setAttribute(element, "name", "first");
        Xml::setAttribute(element, "name", c.given); // replaces the value
        Xml::setText(element, c.given);
        const std::string bytes = Xml::serialize(doc);
        try {
            const pugi::xml_document read = Xml::parse(bytes, ReadLimits{}, "deck.pptx", "/ppt/x.xml");
            const pugi::xml_node a = read.document_element();
            EXPECT_EQ(std::string(a.attribute("name").value()), c.valid) << c.what;
            EXPECT_EQ(a.attribute("name").next_attribute(), pugi::xml_attribute()) << c.what;
            // Reading turns a carriage return of element text into a line feed, as XML says.
            std::string text = c.valid;
            for (std::size_t at = text.find("\r"); at != std::string::npos; at = text.find("\r"))
                text[at] = '\n';
            EXPECT_EQ(std::string(a.text().get()), text) << c.what;
        } catch (const AutomationError& e) {
            ADD_FAILURE() << c.what << ": " << e.what();
        }

        // pugixml's own setters write what the reader refuses, for each text that needed changing.
        pugi::xml_document raw;
        raw.append_child("a").append_attribute("name").set_value(c.given.c_str());
        if (c.given.find('\0') == std::string::npos && c.given != c.valid)
            EXPECT_THROW(Xml::parse(Xml::serialize(raw), ReadLimits{}, "deck.pptx", "/ppt/x.xml"), AutomationError) << c.what;
    }
}

} // namespace
} // namespace tavisk
