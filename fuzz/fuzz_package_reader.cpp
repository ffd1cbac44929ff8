// Bytes -> the package reading layer, the way the engine opens a source: the
// zip directory with its limits, [Content_Types].xml, the
// package's and every part's relationships, and each XML part parsed and walked
// with the namespace look-ups the merge makes. A package is read from memory;
// an input that starts as an OLE compound file is written to a file and goes
// through the input probe and the compound file reader. Refusing an input with an
// AutomationError is the expected outcome for most of them; any other
// exception, a sanitizer report, a crash or a hang is a finding.

#include "FuzzSupport.h"
#include "PackageMutator.h"

#include "merge/automation/AutomationError.h"
#include "merge/package/CompoundFile.h"
#include "merge/package/Package.h"
#include "merge/package/PartNames.h"
#include "merge/package/Xml.h"

#include <cstring>
#include <exception>
#include <string>
#include <typeinfo>

using namespace tavisk;

namespace {

bool isXmlType(std::string_view type)
{
    return type == "application/xml" || (type.size() > 4 && type.substr(type.size() - 4) == "+xml");
}

void readPart(const Package& package, const Part& part)
{
    for (const Relationship& rel : package.rels(part.name).items()) {
        if (!rel.external && !rel.target.empty())
            (void)package.find(rel.target);
    }
    if (!isXmlType(part.contentType)) {
        (void)package.readBytes(part.name);
        return;
    }
    const auto doc = package.xmlView(part.name);
    std::size_t bound = 0;
    Xml::forEachElement(doc->document_element(), [&](pugi::xml_node element) {
        bound += Xml::namespaceOf(element).size();
        for (pugi::xml_attribute attribute : element.attributes())
            bound += Xml::namespaceOf(element, attribute).size();
        return true;
    });
    (void)bound;
}

void readCompoundFile(const std::filesystem::path& path)
{
    switch (probeInput(path)) {
    case InputKind::EncryptedPackage:
    case InputKind::LegacyPresentation:
    case InputKind::EncryptedLegacy:
    case InputKind::OtherCompoundFile:
        (void)CompoundFile::entryNames(path);
        return;
    default:
        return;
    }
}

void readPackage(std::shared_ptr<const SourceFile> file)
{
    auto package = Package::open(std::move(file), std::make_shared<ArchiveCache>(ReadLimits{}, 4));
    for (const Relationship& rel : package->rels("/").items())
        (void)rel.broken();
    try {
        const std::string main = package->mainPartName();
        (void)package->find(main);
    } catch (const AutomationError&) {
    }
    for (const Part* part : package->parts()) {
        try {
            readPart(*package, *part);
        } catch (const AutomationError&) {
            // One unreadable part does not stop the engine reading the others.
        }
    }
}

} // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize, unsigned int seed)
{
    return fuzz::mutatePackage(data, size, maxSize, seed);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static constexpr unsigned char compoundSignature[] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    try {
        if (size >= sizeof compoundSignature && std::memcmp(data, compoundSignature, sizeof compoundSignature) == 0)
            readCompoundFile(fuzz::writeInput(data, size, "input.pptx"));
        else
            readPackage(SourceFile::inMemory(std::string(reinterpret_cast<const char*>(data), size), "input.pptx"));
    } catch (const AutomationError&) {
        // Refused with a message: what the engine should do with a bad file.
    } catch (const std::exception& e) {
        fuzz::finding(std::string("the package reader threw ") + typeid(e).name() + " instead of an AutomationError: "
                      + e.what());
    }
    return 0;
}
