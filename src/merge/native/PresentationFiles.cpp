/*
 * Opens presentation files by what their bytes are and saves them in the format their extension
 * names. Open probes the input first: plain packages are read from disk, packages encrypted with a
 * password are decrypted into memory, and legacy binary files go through a LibreOffice conversion.
 * Each route ends in openPackage, which accepts only the six presentation main-part types and
 * reports errors under the name the user gave. Saving goes through writeNative, which cleans the
 * package, lets any merge target build its save overlay, and then writes it. Legacy targets are
 * written natively into a scratch folder, converted, and copied beside the target.
 */
#include "merge/native/PresentationFiles.h"

#include "merge/automation/AutomationError.h"
#include "merge/native/BlankTemplate.h"
#include "merge/native/DocumentProperties.h"
#include "merge/native/LibreOfficeConverter.h"
#include "merge/native/MergeTarget.h"
#include "merge/native/NativeSession.h"
#include "merge/native/PartCopier.h"
#include "merge/native/PresentationDocument.h"
#include "merge/SourcePasswords.h"
#include "merge/package/CompoundFile.h"
#include "merge/package/EncryptedPackage.h"
#include "merge/package/Namespaces.h"
#include "merge/package/PartNames.h"
#include "merge/package/Xml.h"
#include "output/OutputFile.h"

#include <array>

namespace tavisk {

namespace {

// The main-part content types taken as a presentation: ordinary deck, slideshow and template, each
// with and without macros.
constexpr std::array<std::string_view, 6> presentationTypes{mainpart::presentation, mainpart::presentationMacro,
                                                            mainpart::slideshow, mainpart::slideshowMacro,
                                                            mainpart::templ, mainpart::templateMacro};

// The extension without its dot, folded as part names are, so it can be compared with the
// lower-case names used below; a path without an extension gives an empty string.
std::string lowerExtension(const std::filesystem::path& path)
{
    std::string extension = PartNames::fold(path.extension().string());
    if (!extension.empty() && extension.front() == '.')
        extension.erase(extension.begin());
    return extension;
}

// Plain substring tests on the content type, used only to word the refusal; the word-processing
// test is made first.
std::string describeOtherType(const std::string& type)
{
    if (type.find("wordprocessingml") != std::string::npos || type.find("ms-word") != std::string::npos)
        return "a word-processing document";
    if (type.find("spreadsheetml") != std::string::npos || type.find("ms-excel") != std::string::npos)
        return "a spreadsheet";
    return "a package of type " + type;
}

// `shownAs` is both the document's file and the name in every error, even when `file` is a
// converted or decrypted copy; the catch rethrows under that name and keeps the error's detail and
// part.
std::shared_ptr<PresentationDocument> openPackage(NativeSession& session, std::shared_ptr<const SourceFile> file,
                                                  const std::filesystem::path& shownAs)
{
    const std::string name = shownAs.string();
    try {
        auto package = Package::open(file, session.cache());
        const std::string main = package->mainPartName();
        const std::string& type = package->find(main)->contentType;
        // Only the main part's content type decides here; the file's extension plays no part.
        if (std::find(presentationTypes.begin(), presentationTypes.end(), type) == presentationTypes.end())
            throw AutomationError("not a presentation: the file is " + describeOtherType(type), name);
        return std::make_shared<PresentationDocument>(session, std::move(package), shownAs);
    } catch (const AutomationError& e) {
        // A converted copy is reported under the name the user gave.
        throw AutomationError(e.detail(), name, e.part());
    }
}

// The document is read from the converted .pptx but carries the legacy file's path, so file() and
// any errors name what the user gave.
std::shared_ptr<PresentationDocument> openThroughLibreOffice(NativeSession& session, const std::filesystem::path& path)
{
    // Converted with the other legacy files of the job, when the batch managed;
    // otherwise alone, which reports the file's own cause.
    if (const std::optional<ConvertedFile> batched = session.takeConverted(path))
        return openPackage(session, SourceFile::capture(batched->path, batched->folder, session.options().fileStamps), path);
    const ConvertedFile converted = LibreOfficeConverter(session.options()).convert(path, "pptx", path.string());
    return openPackage(session, SourceFile::capture(converted.path, converted.folder, session.options().fileStamps), path);
}

// A package protected with a password to open, decrypted into memory: it is
// read from there under the name the user gave, with the read limits of any
// other source. The decrypted bytes never reach the disk.
std::shared_ptr<PresentationDocument> openEncrypted(NativeSession& session, const std::filesystem::path& path,
                                                    SourcePasswords* passwords)
{
    const std::string name = path.string();
    // Refused before the encrypted container is even read when no password could be tried.
    if (passwords == nullptr || !passwords->HasAny())
        throw AutomationError(std::string(kProtectedNoPassword), name);
    const EncryptedPackage encrypted = EncryptedPackage::open(path, session.options().limits);
    // Unlock gets a callback that decrypts with one candidate password; the bytes it returns
    // become an in-memory source named by `path`.
    std::string bytes = passwords->Unlock(name, [&](std::string_view password) { return encrypted.decrypt(password); });
    return openPackage(session, SourceFile::inMemory(std::move(bytes), path), path);
}

// Maps a save extension to the main-part type it needs, e.g. "ppsm" gives the macro-enabled
// slideshow type. Templates and legacy formats give an empty string, which saveAs takes to mean
// "not written natively".
std::string mainTypeFor(const std::string& extension)
{
    if (extension == "pptx")
        return std::string(mainpart::presentation);
    if (extension == "pptm")
        return std::string(mainpart::presentationMacro);
    if (extension == "ppsx")
        return std::string(mainpart::slideshow);
    if (extension == "ppsm")
        return std::string(mainpart::slideshowMacro);
    return {};
}

// Removes digital signatures: first the parts the root's signature-origin relationships point to,
// then the parts those origin parts relate to, and last the origin relationships themselves.
void dropSignatures(Package& package)
{
    std::vector<std::string> signatureParts;
    for (const Relationship* origin : package.rels("/").ofType(reltype::digitalSignatureOrigin)) {
        if (!origin->external && !origin->target.empty())
            signatureParts.push_back(origin->target);
    }
    const std::size_t origins = signatureParts.size();
    // `origins` fixes the bound, so only the origin parts' own relationships are followed; targets
    // appended in this loop are removed, but their relationships are not read.
    for (std::size_t i = 0; i < origins; ++i) {
        for (const Relationship& rel : package.rels(signatureParts[i]).items()) {
            if (!rel.external && !rel.target.empty())
                signatureParts.push_back(rel.target);
        }
    }
    for (const std::string& part : signatureParts)
        package.remove(part);
    // The ids are gathered first and removed in a second pass, so the root's relationship list is
    // not changed while ofType's result is being walked.
    std::vector<std::string> ids;
    for (const Relationship* origin : package.rels("/").ofType(reltype::digitalSignatureOrigin))
        ids.push_back(origin->id);
    for (const std::string& id : ids)
        package.rels("/").remove(id);
}

// The order matters. Dangling links are pruned before the merge target prepares its overlay. The
// main content type is set before the macro decision that depends on it. presentation.xml is
// committed only after the verifier is removed and the properties are updated, so both reach the
// saved part.
void writeNative(PresentationDocument& document, const std::filesystem::path& path, const std::string& extension)
{
    Package& package = document.package();
    // An opened deck (a base) is written with its own parts: a link of theirs to
    // a part it lacks goes, as it goes from a pasted slide.
    if (!document.isNew())
        dropDanglingRelationships(package, {PartNames::fold(document.mainPart())});
    SaveOverlay overlay;
    if (MergeTarget* target = document.mergeTargetIfAny()) {
        target->dropSlidesOfChangedFiles();
        target->prepareSave(overlay);
    }

    const std::string mainType = mainTypeFor(extension);
    package.setContentType(document.mainPart(), mainType);
    // .pptm and .ppsm give a macroEnabled content type; .pptx and .ppsx do not.
    const bool macroFormat = mainType.find("macroEnabled") != std::string::npos;
    // An opened deck (a base) with a project of its own is noted even before
    // anything was merged into it.
    const bool ownProject = !document.isNew() && package.rels(document.mainPart()).firstOfType(reltype::vbaProject);
    // A merge target is created here only for an opened base with a VBA project of its own;
    // otherwise only an existing one is told.
    if (MergeTarget* target = ownProject ? &document.mergeTarget() : document.mergeTargetIfAny())
        target->noteMacroProjects(macroFormat);
    // For a format without macros, the main part's VBA project parts are left out through the
    // overlay's omit set (by folded name) rather than removed from the package.
    if (!macroFormat) {
        for (const Relationship* rel : package.rels(document.mainPart()).ofType(reltype::vbaProject)) {
            if (!rel->external && package.find(rel->target))
                overlay.omit.insert(PartNames::fold(package.find(rel->target)->name));
        }
    }
    // A password to modify protects the source file, not what is made from it.
    if (pugi::xml_node verifier = document.presentationChild("modifyVerifier", false))
        document.root().remove_child(verifier);
    // Unlike the VBA project, signatures are removed from the package itself.
    dropSignatures(package);
    DocumentProperties::update(document, document.session().now());
    document.commitPresentationXml();
    package.save(path, document.session().now(), overlay);
}

} // namespace

// The content probe decides the route; the extension matters only for a compound file without a
// PowerPoint 97-2003 stream.
std::shared_ptr<PresentationDocument> PresentationFiles::open(NativeSession& session, const std::filesystem::path& path,
                                                              SourcePasswords* passwords)
{
    const std::string name = path.string();
    const std::string extension = lowerExtension(path);
    switch (probeInput(path)) {
    case InputKind::Missing:
        // A path that exists but probes as missing is reported as unreadable rather than absent.
        throw AutomationError(std::filesystem::exists(path) ? "the file cannot be read" : "the file does not exist", name);
    case InputKind::NotAFile:
        throw AutomationError("not a presentation: it is not a regular file (a folder, a pipe or a device)", name);
    case InputKind::Empty:
        throw AutomationError("the file is empty", name);
    case InputKind::EncryptedPackage:
        return openEncrypted(session, path, passwords);
    case InputKind::EncryptedLegacy:
        // LibreOffice is given no password: such a file is refused whatever
        // passwords there are.
        if (passwords != nullptr && passwords->HasAny())
            throw AutomationError(std::string(kProtectedUnreadable)
                                      + ": a PowerPoint 97-2003 presentation protected with a password is not opened",
                                  name);
        throw AutomationError(std::string(kProtectedNoPassword), name);
    case InputKind::LegacyPresentation:
        return openThroughLibreOffice(session, path);
    case InputKind::OtherCompoundFile:
        // Files of PowerPoint versions before 97 have no "PowerPoint Document" stream.
        if (extension == "ppt" || extension == "pps" || extension == "pot")
            return openThroughLibreOffice(session, path);
        throw AutomationError("not a presentation: the file is an OLE compound document of another program", name);
    case InputKind::Unknown:
        throw AutomationError("not a presentation: the file is neither an Office Open XML package nor a PowerPoint 97-2003 file",
                              name);
    case InputKind::ZipPackage:
        break;
    }
    // A zip package is captured from disk with no conversion folder, under the session's
    // file-stamp setting.
    return openPackage(session, SourceFile::capture(path, {}, session.options().fileStamps), path);
}

// Follows the two cases in which open() calls openThroughLibreOffice; an encrypted legacy file
// gives false, since open() refuses it.
bool PresentationFiles::needsLibreOffice(const std::filesystem::path& path)
{
    switch (probeInput(path)) {
    case InputKind::LegacyPresentation:
        return true;
    case InputKind::OtherCompoundFile: {
        const std::string extension = lowerExtension(path);
        return extension == "ppt" || extension == "pps" || extension == "pot";
    }
    default:
        return false;
    }
}

std::shared_ptr<PresentationDocument> PresentationFiles::create(NativeSession& session)
{
    // A new presentation is a new merge: its reading budget starts afresh.
    session.cache()->startJob();
    // An empty path leaves file() empty, and markNew makes writeNative skip the dangling-link
    // pruning and the own-project check meant for opened decks.
    auto document = std::make_shared<PresentationDocument>(session, BlankTemplate::create(session.cache()), std::filesystem::path());
    document->markNew();
    return document;
}

// Three routes by extension: native, through a .pptx converted by LibreOffice, or refused. The
// document's file changes only when the write succeeds.
void PresentationFiles::saveAs(PresentationDocument& document, const std::filesystem::path& path)
{
    const std::string extension = lowerExtension(path);
    if (!mainTypeFor(extension).empty()) {
        writeNative(document, path, extension);
    } else if (extension == "ppt" || extension == "pps") {
        // The scratch folder, and the intermediate file in it, are deleted when `scratch` is
        // released at the end of this block, after the copy.
        auto scratch = ScratchFolder::create(document.session().options().workFolder);
        const std::filesystem::path intermediate = scratch->path() / "merged.pptx";
        // The intermediate is always a plain .pptx, so any VBA project is left out of it.
        writeNative(document, intermediate, "pptx");
        const ConvertedFile converted = LibreOfficeConverter(document.session().options()).convert(intermediate, extension, path.string());
        // Copied beside the target first, so the target appears only when complete.
        try {
            FileBeside beside(path);
            beside.writeCopyOf(converted.path);
            beside.commit();
        } catch (const OutputFolderError& e) {
            // A failure to write beside the target is reported as an AutomationError naming the
            // target.
            throw AutomationError(e.what(), path.string());
        }
    } else {
        throw AutomationError("cannot be saved in this format: the native engine writes .pptx, .pptm, .ppsx, .ppsm, .ppt and .pps",
                              path.string());
    }
    // Reached only after a successful write: an exception leaves file() as it was.
    document.setFile(path);
}

} // namespace tavisk
