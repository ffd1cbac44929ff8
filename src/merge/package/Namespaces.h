/*
 * Fixed namespace URIs, relationship type URIs and content type strings for PresentationML
 * packages, grouped into four nested namespaces. Each is an inline constexpr std::string_view, so
 * every translation unit shares one definition, nothing is allocated at startup, and the values
 * can be compared against attribute and element strings without building std::string objects. A
 * comparison with any of them is an exact byte match: case, scheme and trailing slashes all count,
 * and a value that differs in any character is treated as a different namespace or type.
 */
#pragma once

#include <string_view>

namespace tavisk {

// XML namespaces of transitional PresentationML packages.
namespace ns {
// Match elements by these URIs, not by prefix: a package may bind the same namespace to any prefix
// it likes, and a prefix such as p: or a: is only a convention.
inline constexpr std::string_view presentationML = "http://schemas.openxmlformats.org/presentationml/2006/main";
inline constexpr std::string_view drawingML = "http://schemas.openxmlformats.org/drawingml/2006/main";
inline constexpr std::string_view chart = "http://schemas.openxmlformats.org/drawingml/2006/chart";
// The namespace of r:id and related attributes inside parts, which name relationships; it is a
// different URI from packageRels below, so the two cannot be used interchangeably.
inline constexpr std::string_view officeRels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// The namespace of the Relationships and Relationship elements inside the .rels parts themselves,
// as Open Packaging Conventions define it.
inline constexpr std::string_view packageRels = "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr std::string_view contentTypes = "http://schemas.openxmlformats.org/package/2006/content-types";
// Markup compatibility namespace, under which elements such as AlternateContent and attributes
// such as Ignorable let a part carry markup that older readers may skip.
inline constexpr std::string_view markupCompatibility = "http://schemas.openxmlformats.org/markup-compatibility/2006";
inline constexpr std::string_view p14 = "http://schemas.microsoft.com/office/powerpoint/2010/main";
inline constexpr std::string_view p15 = "http://schemas.microsoft.com/office/powerpoint/2012/main";
inline constexpr std::string_view a16 = "http://schemas.microsoft.com/office/drawing/2014/main";
inline constexpr std::string_view p188 = "http://schemas.microsoft.com/office/powerpoint/2018/8/main";
inline constexpr std::string_view pc = "http://schemas.microsoft.com/office/powerpoint/2013/main/command";
inline constexpr std::string_view coreProperties = "http://schemas.openxmlformats.org/package/2006/metadata/core-properties";
inline constexpr std::string_view extendedProperties = "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties";
inline constexpr std::string_view docPropsVTypes = "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes";
// The trailing slash is part of the Dublin Core namespace URI; a match that drops it would fail
// against core properties parts.
inline constexpr std::string_view dublinCore = "http://purl.org/dc/elements/1.1/";
inline constexpr std::string_view dcTerms = "http://purl.org/dc/terms/";
// XML Schema instance namespace, used in core properties for xsi:type on dcterms dates.
inline constexpr std::string_view xsi = "http://www.w3.org/2001/XMLSchema-instance";
} // namespace ns

// Relationship types.
namespace reltype {
// The transitional relationship type from the package root to the main part; its Strict
// conformance counterpart follows on a different host, so code that looks for the main part has to
// accept either string.
inline constexpr std::string_view officeDocument = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
inline constexpr std::string_view strictOfficeDocument = "http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument";
inline constexpr std::string_view coreProperties = "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties";
inline constexpr std::string_view extendedProperties = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties";
inline constexpr std::string_view customProperties = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/custom-properties";
inline constexpr std::string_view thumbnail = "http://schemas.openxmlformats.org/package/2006/relationships/metadata/thumbnail";
// Relationship type from the package root to the digital signature origin part; signatures cover
// part contents, so a package holding one is affected by any change to the parts it signs.
inline constexpr std::string_view digitalSignatureOrigin = "http://schemas.openxmlformats.org/package/2006/relationships/digital-signature/origin";
inline constexpr std::string_view slide = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide";
inline constexpr std::string_view slideLayout = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideLayout";
inline constexpr std::string_view slideMaster = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideMaster";
inline constexpr std::string_view notesSlide = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/notesSlide";
inline constexpr std::string_view notesMaster = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/notesMaster";
inline constexpr std::string_view handoutMaster = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/handoutMaster";
inline constexpr std::string_view theme = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme";
inline constexpr std::string_view presProps = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/presProps";
inline constexpr std::string_view viewProps = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/viewProps";
inline constexpr std::string_view tableStyles = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/tableStyles";
inline constexpr std::string_view commentAuthors = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/commentAuthors";
// Legacy slide comments; modernComments and authors below are the newer comment and author parts,
// with their own relationship types and content types, so the two kinds are told apart by type
// string.
inline constexpr std::string_view comments = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/comments";
inline constexpr std::string_view modernComments = "http://schemas.microsoft.com/office/2018/10/relationships/comments";
inline constexpr std::string_view authors = "http://schemas.microsoft.com/office/2018/10/relationships/authors";
inline constexpr std::string_view image = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
inline constexpr std::string_view hyperlink = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink";
inline constexpr std::string_view font = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/font";
inline constexpr std::string_view vbaProject = "http://schemas.microsoft.com/office/2006/relationships/vbaProject";
inline constexpr std::string_view customXml = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/customXml";
inline constexpr std::string_view tags = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/tags";
} // namespace reltype

// Content types of the main part, one per package kind.
namespace mainpart {
// One main part content type for each of presentation, slideshow and template, each with a
// macro-enabled form; the main part's declared content type is what tells the package kinds apart.
inline constexpr std::string_view presentation = "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml";
inline constexpr std::string_view presentationMacro = "application/vnd.ms-powerpoint.presentation.macroEnabled.main+xml";
inline constexpr std::string_view slideshow = "application/vnd.openxmlformats-officedocument.presentationml.slideshow.main+xml";
inline constexpr std::string_view slideshowMacro = "application/vnd.ms-powerpoint.slideshow.macroEnabled.main+xml";
// template is a C++ keyword and cannot be an identifier, hence templ beside templateMacro.
inline constexpr std::string_view templ = "application/vnd.openxmlformats-officedocument.presentationml.template.main+xml";
inline constexpr std::string_view templateMacro = "application/vnd.ms-powerpoint.template.macroEnabled.main+xml";
} // namespace mainpart

// Content types of the parts the engine writes itself.
namespace ctype {
// Content types the engine writes for parts it produces itself, to be declared for those parts in
// the package's content types part.
inline constexpr std::string_view slide = "application/vnd.openxmlformats-officedocument.presentationml.slide+xml";
inline constexpr std::string_view slideLayout = "application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml";
inline constexpr std::string_view slideMaster = "application/vnd.openxmlformats-officedocument.presentationml.slideMaster+xml";
inline constexpr std::string_view notesSlide = "application/vnd.openxmlformats-officedocument.presentationml.notesSlide+xml";
inline constexpr std::string_view notesMaster = "application/vnd.openxmlformats-officedocument.presentationml.notesMaster+xml";
inline constexpr std::string_view theme = "application/vnd.openxmlformats-officedocument.theme+xml";
inline constexpr std::string_view presProps = "application/vnd.openxmlformats-officedocument.presentationml.presProps+xml";
inline constexpr std::string_view viewProps = "application/vnd.openxmlformats-officedocument.presentationml.viewProps+xml";
inline constexpr std::string_view tableStyles = "application/vnd.openxmlformats-officedocument.presentationml.tableStyles+xml";
inline constexpr std::string_view commentAuthors = "application/vnd.openxmlformats-officedocument.presentationml.commentAuthors+xml";
inline constexpr std::string_view comments = "application/vnd.openxmlformats-officedocument.presentationml.comments+xml";
inline constexpr std::string_view modernComments = "application/vnd.ms-powerpoint.comments+xml";
inline constexpr std::string_view authors = "application/vnd.ms-powerpoint.authors+xml";
inline constexpr std::string_view coreProperties = "application/vnd.openxmlformats-package.core-properties+xml";
inline constexpr std::string_view extendedProperties = "application/vnd.openxmlformats-officedocument.extended-properties+xml";
// Unlike the others this has no +xml suffix: the VBA project part is binary, not XML.
inline constexpr std::string_view vbaProject = "application/vnd.ms-office.vbaProject";
} // namespace ctype

} // namespace tavisk
