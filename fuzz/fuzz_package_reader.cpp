// Bytes -> the package reading layer, the way the engine opens a source: the
// input probe, the zip directory with its limits, [Content_Types].xml, the
// package's and every part's relationships, and each XML part parsed and walked
// with the namespace look-ups the merge makes. Refusing an input with an
// AutomationError is the expected outcome for most of them; any other
// exception, a sanitizer report, a crash or a hang is a finding.

#include "FuzzSupport.h"
#include "PackageMutator.h"

#include "merge/automation/AutomationError.h"
#include "merge/package/CompoundFile.h"
#include "merge/package/Package.h"
#include "merge/package/PartNames.h"
#include "merge/package/Xml.h"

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

void readPackage(const std::filesystem::path& path)
{
    switch (probeInput(path)) {
    case InputKind::ZipPackage:
        break;
    case InputKind::EncryptedPackage:
    case InputKind::LegacyPresentation:
    case InputKind::EncryptedLegacy:
    case InputKind::OtherCompoundFile:
        (void)CompoundFile::entryNames(path);
        return;
    default:
        return;
    }
    auto package = Package::open(SourceFile::capture(path), std::make_shared<ArchiveCache>(ReadLimits{}, 4));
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
    const std::filesystem::path path = fuzz::writeInput(data, size, "input.pptx");
    try {
        readPackage(path);
    } catch (const AutomationError&) {
        // Refused with a message: what the engine should do with a bad file.
    } catch (const std::exception& e) {
        fuzz::finding(std::string("the package reader threw ") + typeid(e).name() + " instead of an AutomationError: "
                      + e.what());
    }
    return 0;
}
