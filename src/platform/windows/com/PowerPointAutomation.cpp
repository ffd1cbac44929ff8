/*
 * Implements the automation interfaces on a live PowerPoint: each Com class holds one Dispatch to
 * a server object and maps its members onto Get, Put and Call by name, making a new wrapper for
 * each object a member hands back. CreateApplication makes the application object from a ProgID,
 * and every ComApplication for the same COM identity shares one SharedApplication, so alerts are
 * switched off once and Quit runs once. SaveAs and ExportPdf check the target with
 * RefuseForeignFile first and record each file written in OwnedFiles. Designs, colour schemes and
 * colours passed back in are taken from this file's own wrappers.
 */
#include "platform/windows/com/PowerPointAutomation.h"

#include "output/OwnedFiles.h"
#include "platform/windows/WideText.h"
#include "platform/windows/com/Dispatch.h"

#include <windows.h>
// The automation surface has a member of this name.
#undef RGB

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>

namespace tavisk::platform::com {
namespace {

namespace fs = std::filesystem;
using namespace automation;

// Office's tri-state: true is -1.
Variant TriState(bool value)
{
    // A VT_I4 of -1 or 0; each boolean property write in this file goes through it.
    return Variant::Int(value ? -1 : 0);
}

// PowerPoint's constants the calls below pass.
constexpr std::int32_t kLayoutTitle = 1;      // ppLayoutTitle
constexpr std::int32_t kSaveAsPdf = 32;       // ppSaveAsPDF
constexpr std::int32_t kAlertsNone = 1;       // ppAlertsNone

// Variant can only be moved and an initializer list copies its elements, so the arguments are
// pushed one by one through a fold expression; Arguments(Variant::Int(1), Variant::Int(2)) gives a
// two-element vector in that order.
template <typename... Values>
std::vector<Variant> Arguments(Values&&... values)
{
    std::vector<Variant> arguments;
    (arguments.push_back(std::forward<Values>(values)), ...);
    return arguments;
}

// PowerPoint writes where it is told: a file under the name that this run did not
// make (another program's, or one put there since the run reserved the name) is
// neither replaced nor followed.
void RefuseForeignFile(const std::string& path)
{
    // symlink_status looks at the name itself, so a link counts as taken without its target being
    // read. A name with no file passes, and in this error_code form a status that cannot be read
    // also passes, since exists is false for it.
    std::error_code ec;
    const auto status = fs::symlink_status(fs::path(Widen(path)), ec);
    if (fs::exists(status) && !OwnedFiles::Instance().IsOurs(fs::path(Widen(path))))
        throw AutomationError("another file has taken the name; it is not replaced", path);
}

class ComColorFormat final : public ColorFormat {
public:
    explicit ComColorFormat(Dispatch object) : m_object(std::move(object)) {}
    std::int32_t Type() const override { return m_object.GetInt("Type"); }
    std::int32_t RGB() const override { return m_object.GetInt("RGB"); }
    void SetRGB(std::int32_t rgb) override { m_object.Put("RGB", Variant::Int(rgb)); }
    // The wrapped server object, which ComFill::SetColor assigns directly.
    const Dispatch& object() const { return m_object; }

private:
    Dispatch m_object;
};

class ComFill final : public Fill {
public:
    explicit ComFill(Dispatch object) : m_object(std::move(object)) {}

    // GetBool takes PowerPoint's -1 as true, and the write goes back as the same tri-state.
    bool Visible() override { return m_object.GetBool("Visible"); }
    void SetVisible(bool visible) override { m_object.Put("Visible", TriState(visible)); }
    std::shared_ptr<ColorFormat> ForeColor() override
    {
        // Each call makes a new wrapper over a fresh reference to the server's ColorFormat.
        return std::make_shared<ComColorFormat>(m_object.GetObject("ForeColor", "ColorFormat"));
    }
    void SetForeColor(const ColorFormat& color) override { SetColor("ForeColor", color); }
    std::shared_ptr<ColorFormat> BackColor() override
    {
        return std::make_shared<ComColorFormat>(m_object.GetObject("BackColor", "ColorFormat"));
    }
    void SetBackColor(const ColorFormat& color) override { SetColor("BackColor", color); }

    std::int32_t Type() override { return m_object.GetInt("Type"); }
    std::int32_t TextureType() override { return m_object.GetInt("TextureType"); }
    std::int32_t GradientColorType() override { return m_object.GetInt("GradientColorType"); }
    std::int32_t Pattern() override { return m_object.GetInt("Pattern"); }
    std::int32_t PresetTexture() override { return m_object.GetInt("PresetTexture"); }
    std::int32_t GradientStyle() override { return m_object.GetInt("GradientStyle"); }
    std::int32_t GradientVariant() override { return m_object.GetInt("GradientVariant"); }
    float GradientDegree() override { return m_object.GetFloat("GradientDegree"); }
    std::int32_t PresetGradientType() override { return m_object.GetInt("PresetGradientType"); }

    void SetTransparency(float transparency) override { m_object.Put("Transparency", Variant::Float(transparency)); }
    void Solid() override { m_object.Call("Solid"); }
    // Fill methods pass their values as positional Int or Float arguments, in the order of the
    // parameters here.
    void Patterned(std::int32_t pattern) override { m_object.Call("Patterned", Arguments(Variant::Int(pattern))); }
    void PresetTextured(std::int32_t texture) override
    {
        m_object.Call("PresetTextured", Arguments(Variant::Int(texture)));
    }
    void OneColorGradient(std::int32_t style, std::int32_t variant, float degree) override
    {
        m_object.Call("OneColorGradient", Arguments(Variant::Int(style), Variant::Int(variant), Variant::Float(degree)));
    }
    void TwoColorGradient(std::int32_t style, std::int32_t variant) override
    {
        m_object.Call("TwoColorGradient", Arguments(Variant::Int(style), Variant::Int(variant)));
    }
    void PresetGradient(std::int32_t style, std::int32_t variant, std::int32_t presetType) override
    {
        m_object.Call("PresetGradient", Arguments(Variant::Int(style), Variant::Int(variant), Variant::Int(presetType)));
    }
    void UserPicture(const std::string& pictureFile) override
    {
        // The picture's path goes to PowerPoint as given.
        m_object.Call("UserPicture", Arguments(Variant::Text(pictureFile)));
    }

private:
    // A colour of this server is assigned as the object itself; another one by its RGB value.
    void SetColor(const char* member, const ColorFormat& color)
    {
        // The cast tells this server's colours apart from any other ColorFormat.
        if (const auto* own = dynamic_cast<const ComColorFormat*>(&color)) {
            m_object.Put(member, Variant::Object(own->object().object()));
            return;
        }
        // A colour from another implementation is copied by value: its RGB is read and written
        // into this fill's own ColorFormat.
        m_object.GetObject(member, "ColorFormat").Put("RGB", Variant::Int(color.RGB()));
    }

    Dispatch m_object;
};

class ComBackground final : public Background {
public:
    explicit ComBackground(Dispatch object) : m_object(std::move(object)) {}
    std::shared_ptr<automation::Fill> Fill() override
    {
        return std::make_shared<ComFill>(m_object.GetObject("Fill", "Fill"));
    }

private:
    Dispatch m_object;
};

class ComShapeRange final : public ShapeRange {
public:
    explicit ComShapeRange(Dispatch object) : m_object(std::move(object)) {}
    void SetVisible(bool visible) override { m_object.Put("Visible", TriState(visible)); }

private:
    Dispatch m_object;
};

class ComShapes final : public Shapes {
public:
    explicit ComShapes(Dispatch object) : m_object(std::move(object)) {}
    std::int32_t Count() override { return m_object.GetInt("Count"); }
    std::shared_ptr<ShapeRange> Range() override
    {
        // Range is called with no arguments; a result holding no object makes ObjectIn throw.
        return std::make_shared<ComShapeRange>(ObjectIn(m_object.Call("Range"), "Shapes.Range", "ShapeRange"));
    }

private:
    Dispatch m_object;
};

// Designs and colour schemes go from one slide to another as the server's own objects.
class ComDesign final : public Design {
public:
    explicit ComDesign(Dispatch object) : m_object(std::move(object)) {}
    std::string Name() const override { return m_object.GetText("Name"); }
    const Dispatch& object() const { return m_object; }

private:
    Dispatch m_object;
};

class ComColorScheme final : public ColorScheme {
public:
    explicit ComColorScheme(Dispatch object) : m_object(std::move(object)) {}
    const Dispatch& object() const { return m_object; }

private:
    Dispatch m_object;
};

template <typename Own, typename Given>
IDispatch* ObjectOf(const std::shared_ptr<Given>& given, const char* what)
{
    // Only this file's wrappers carry a server object; any other implementation gets an
    // AutomationError naming the Slide property.
    const auto* own = dynamic_cast<const Own*>(given.get());
    if (own == nullptr)
        throw AutomationError(std::string("PowerPoint: Slide.") + what + " can only be set to one of PowerPoint's own");
    // The pointer is borrowed: the wrapper keeps its reference, and Variant::Object takes its own
    // for the Put.
    return own->object().object();
}

class ComSlide final : public Slide {
public:
    explicit ComSlide(Dispatch object) : m_object(std::move(object)) {}

    void Copy() override { m_object.Call("Copy"); }
    std::shared_ptr<automation::Design> Design() override
    {
        // Each read gives a new ComDesign over the slide's current Design object, which SetDesign
        // on another slide accepts.
        return std::make_shared<ComDesign>(m_object.GetObject("Design", "Design"));
    }
    void SetDesign(const std::shared_ptr<automation::Design>& design) override
    {
        m_object.Put("Design", Variant::Object(ObjectOf<ComDesign>(design, "Design")));
    }
    std::shared_ptr<automation::ColorScheme> ColorScheme() override
    {
        return std::make_shared<ComColorScheme>(m_object.GetObject("ColorScheme", "ColorScheme"));
    }
    void SetColorScheme(const std::shared_ptr<automation::ColorScheme>& scheme) override
    {
        m_object.Put("ColorScheme", Variant::Object(ObjectOf<ComColorScheme>(scheme, "ColorScheme")));
    }

    bool FollowMasterBackground() override { return m_object.GetBool("FollowMasterBackground"); }
    void SetFollowMasterBackground(bool follow) override { m_object.Put("FollowMasterBackground", TriState(follow)); }
    bool DisplayMasterShapes() override { return m_object.GetBool("DisplayMasterShapes"); }
    void SetDisplayMasterShapes(bool display) override { m_object.Put("DisplayMasterShapes", TriState(display)); }

    std::shared_ptr<automation::Shapes> Shapes() override
    {
        return std::make_shared<ComShapes>(m_object.GetObject("Shapes", "Shapes"));
    }
    std::shared_ptr<automation::Background> Background() override
    {
        return std::make_shared<ComBackground>(m_object.GetObject("Background", "Background"));
    }
    void Export(const std::string& fileName, const std::string& filterName) override
    {
        // The file name and the filter name go to PowerPoint as given, as two positional text
        // arguments.
        m_object.Call("Export", Arguments(Variant::Text(fileName), Variant::Text(filterName)));
    }

    const Dispatch& object() const { return m_object; }

private:
    Dispatch m_object;
};

class ComSlides final : public Slides {
public:
    explicit ComSlides(Dispatch object) : m_object(std::move(object)) {}

    std::int32_t Count() const override { return m_object.GetInt("Count"); }
    std::shared_ptr<Slide> Item(std::int32_t index) override
    {
        return std::make_shared<ComSlide>(m_object.GetObject("Item", "Slide", Arguments(Variant::Int(index))));
    }
    // The paste gives a range of one slide, which answers as a slide does.
    std::shared_ptr<Slide> Paste() override
    {
        return std::make_shared<ComSlide>(ObjectIn(m_object.Call("Paste"), "Slides.Paste", "Slide"));
    }
    std::shared_ptr<Slide> AddTitleSlide(const std::string& title) override
    {
        // Adding at Count() + 1 puts the slide last: with 3 slides, Add(4, kLayoutTitle) makes
        // slide 4.
        const std::int32_t index = Count() + 1;
        auto slide = std::make_shared<ComSlide>(ObjectIn(
            m_object.Call("Add", Arguments(Variant::Int(index), Variant::Int(kLayoutTitle))), "Slides.Add", "Slide"));
        // The title text is reached through Shapes.Title.TextFrame.TextRange; each Dispatch on the
        // way is a temporary released at the end of the statement, and a failing step raises an
        // error naming its kind and member.
        slide->object()
            .GetObject("Shapes", "Shapes")
            .GetObject("Title", "Shape")
            .GetObject("TextFrame", "TextFrame")
            .GetObject("TextRange", "TextRange")
            .Put("Text", Variant::Text(title));
        return slide;
    }

private:
    Dispatch m_object;
};

class ComPageSetup final : public PageSetup {
public:
    explicit ComPageSetup(Dispatch object) : m_object(std::move(object)) {}
    std::int32_t FirstSlideNumber() const override { return m_object.GetInt("FirstSlideNumber"); }
    void SetFirstSlideNumber(std::int32_t number) override { m_object.Put("FirstSlideNumber", Variant::Int(number)); }
    // GetFloat converts whatever type the server gives back to VT_R4.
    float SlideWidth() const override { return m_object.GetFloat("SlideWidth"); }
    float SlideHeight() const override { return m_object.GetFloat("SlideHeight"); }
    void SetSlideSize(float width, float height) override
    {
        // Width is written before height, as two separate writes; an error on the height leaves
        // the new width in place.
        m_object.Put("SlideWidth", Variant::Float(width));
        m_object.Put("SlideHeight", Variant::Float(height));
    }

private:
    Dispatch m_object;
};

class ComSectionProperties final : public SectionProperties {
public:
    explicit ComSectionProperties(Dispatch object) : m_object(std::move(object)) {}
    std::int32_t Count() override { return m_object.GetInt("Count"); }
    std::string Name(std::int32_t sectionIndex) override
    {
        // Name, FirstSlide and SlidesCount are parameterised properties, read with the section
        // index as their one index.
        return m_object.GetText("Name", Arguments(Variant::Int(sectionIndex)));
    }
    std::int32_t FirstSlide(std::int32_t sectionIndex) override
    {
        return m_object.GetInt("FirstSlide", Arguments(Variant::Int(sectionIndex)));
    }
    std::int32_t SlidesCount(std::int32_t sectionIndex) override
    {
        return m_object.GetInt("SlidesCount", Arguments(Variant::Int(sectionIndex)));
    }
    // The section's slides stay in the presentation.
    void Delete(std::int32_t sectionIndex) override
    {
        m_object.Call("Delete", Arguments(Variant::Int(sectionIndex), Variant::Bool(false)));
    }
    std::int32_t AddBeforeSlide(std::int32_t slideIndex, const std::string& name) override
    {
        // The new section's index comes back as the call's result, converted to an int.
        return ToInt(m_object.Call("AddBeforeSlide", Arguments(Variant::Int(slideIndex), Variant::Text(name))),
                     "SectionProperties.AddBeforeSlide");
    }

private:
    Dispatch m_object;
};

class ComPresentation final : public Presentation {
public:
    // fullName is what the maker knew: the file opened, or empty for an item or a new
    // presentation.
    ComPresentation(Dispatch object, std::string fullName) : m_object(std::move(object)), m_fullName(std::move(fullName))
    {
    }

    std::shared_ptr<automation::PageSetup> PageSetup() override
    {
        // A fresh wrapper per call; nothing is cached, so each read asks the server again.
        return std::make_shared<ComPageSetup>(m_object.GetObject("PageSetup", "PageSetup"));
    }
    std::shared_ptr<automation::Slides> Slides() override
    {
        return std::make_shared<ComSlides>(m_object.GetObject("Slides", "Slides"));
    }
    // The name it was opened from or saved as here; PowerPoint is not asked again.
    std::string FullName() const override { return m_fullName; }
    void Close() override { m_object.Call("Close"); }
    void SaveAs(const std::string& fileName) override
    {
        // The check comes before PowerPoint writes; the file is recorded as this run's and the
        // name kept only after SaveAs returns, so a failed save changes neither.
        RefuseForeignFile(fileName);
        Dispatch::Named named;
        // Only FileName is passed, as a named argument; the format is left to PowerPoint.
        named.emplace_back("FileName", Variant::Text(fileName));
        m_object.Call("SaveAs", {}, std::move(named));
        OwnedFiles::Instance().Made(fs::path(Widen(fileName)));
        m_fullName = fileName;
    }
    // A copy in PowerPoint's PDF format; the presentation stays as it is.
    void ExportPdf(const std::string& fileName) override
    {
        RefuseForeignFile(fileName);
        Dispatch::Named named;
        named.emplace_back("FileName", Variant::Text(fileName));
        // kSaveAsPdf goes as the FileFormat, and SaveCopyAs leaves m_fullName as it was.
        named.emplace_back("FileFormat", Variant::Int(kSaveAsPdf));
        m_object.Call("SaveCopyAs", {}, std::move(named));
        OwnedFiles::Instance().Made(fs::path(Widen(fileName)));
    }
    bool HasVBProject() override { return m_object.GetBool("HasVBProject"); }
    std::shared_ptr<automation::SectionProperties> SectionProperties() override
    {
        return std::make_shared<ComSectionProperties>(m_object.GetObject("SectionProperties", "SectionProperties"));
    }

private:
    Dispatch m_object;
    std::string m_fullName;
};

class ComPresentations final : public Presentations {
public:
    explicit ComPresentations(Dispatch object) : m_object(std::move(object)) {}

    std::int32_t Count() const override { return m_object.GetInt("Count"); }
    std::shared_ptr<Presentation> Item(std::int32_t index) override
    {
        // An item's file name is not asked for, so its FullName stays empty.
        return std::make_shared<ComPresentation>(
            m_object.GetObject("Item", "Presentation", Arguments(Variant::Int(index))), std::string());
    }
    std::shared_ptr<Presentation> Add(bool withWindow) override
    {
        return std::make_shared<ComPresentation>(
            ObjectIn(m_object.Call("Add", Arguments(Variant::Int(withWindow ? 1 : 0))), "Presentations.Add",
                           "Presentation"),
            std::string());
    }
    std::shared_ptr<Presentation> Open(const std::string& fileName, bool readOnly,
                                       std::optional<bool> withWindow) override
    {
        Dispatch::Named named;
        named.emplace_back("FileName", Variant::Text(fileName));
        // ReadOnly goes as 1 or 0, and WithWindow is passed only when given, leaving PowerPoint's
        // own default otherwise.
        named.emplace_back("ReadOnly", Variant::Int(readOnly ? 1 : 0));
        if (withWindow)
            named.emplace_back("WithWindow", Variant::Int(*withWindow ? 1 : 0));
        // The presentation remembers fileName as given, not the name PowerPoint reports.
        return std::make_shared<ComPresentation>(
            ObjectIn(m_object.Call("Open", {}, std::move(named)), "Presentations.Open", "Presentation"),
            fileName);
    }

private:
    Dispatch m_object;
};

// PowerPoint runs once per user: every CreateObject of a run gives the same
// application. Its handles share one state, so that the application is quit
// once, whichever handle asks first, and its alerts are switched off for the
// merge once and switched back when it is left open.
struct SharedApplication {
    explicit SharedApplication(Dispatch object) : application(std::move(object)) {}
    // The value restored is the one the first handle saved, from before alerts were switched off.
    ~SharedApplication()
    {
        // Left running (a merge that failed before its end, a Quit that failed):
        // the application answers its user's questions again.
        if (quit || !alertsBefore)
            return;
        // A destructor must not throw, so a failed write is dropped and the application keeps its
        // alerts off.
        try {
            application.Put("DisplayAlerts", Variant::Int(*alertsBefore));
        } catch (...) {
        }
    }

    Dispatch application;
    // Set once, by the first ComApplication on this state; empty until then.
    std::optional<std::int32_t> alertsBefore;
    // Set only after a Quit call returned; a quit state is never handed to a new handle.
    bool quit = false;
};

// The state of each application alive on this process, by COM identity.
std::mutex g_applicationsMutex;
// Weak entries: a state lives as long as some ComApplication holds it, and the map only finds it.
std::map<IUnknown*, std::weak_ptr<SharedApplication>> g_applications;

std::shared_ptr<SharedApplication> ShareApplication(Dispatch object)
{
    IUnknown* identity = nullptr;
    // Asking for IUnknown gives one pointer per COM object, whichever interface was held, so
    // handles from separate CreateObject calls meet under the same key.
    if (FAILED(object.object()->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity))))
        identity = nullptr;
    // The key only: the Dispatch below holds the application alive.
    if (identity != nullptr)
        identity->Release();
    std::lock_guard<std::mutex> lock(g_applicationsMutex);
    // Without an identity the state is not shared, and each handle gets its own.
    if (identity != nullptr) {
        if (auto it = g_applications.find(identity); it != g_applications.end()) {
            // A state whose application was quit is not reused; the new state below replaces its
            // map entry.
            if (auto shared = it->second.lock(); shared && !shared->quit)
                return shared;
        }
    }
    // The deleter erases the entry only if it has expired, so a newer state put under the same
    // identity after a quit is not removed with the old one.
    auto shared = std::shared_ptr<SharedApplication>(new SharedApplication(std::move(object)),
                                                     [identity](SharedApplication* gone) {
                                                         {
                                                             std::lock_guard<std::mutex> lock(g_applicationsMutex);
                                                             auto it = g_applications.find(identity);
                                                             if (it != g_applications.end() && it->second.expired())
                                                                 g_applications.erase(it);
                                                         }
                                                         // The state is deleted outside the lock, since its
                                                         // destructor may call PowerPoint.
                                                         delete gone;
                                                     });
    // Overwrites any expired or quit entry for this identity.
    if (identity != nullptr)
        g_applications[identity] = shared;
    return shared;
}

class ComApplication final : public Application {
public:
    // A hidden PowerPoint that waits on a dialog would hold the merge for ever:
    // its alerts are off while it merges.
    // Every handle is used on the thread that made it, so the state needs no lock.
    explicit ComApplication(Dispatch object) : m_shared(ShareApplication(object)), m_object(std::move(object))
    {
        // Only the first handle on a state reads DisplayAlerts and switches alerts to none; later
        // handles find alertsBefore set.
        if (!m_shared->alertsBefore) {
            m_shared->alertsBefore = m_object.GetInt("DisplayAlerts");
            m_object.Put("DisplayAlerts", Variant::Int(kAlertsNone));
        }
    }

    // Application properties go straight to the server; only alerts and quitting go through the
    // shared state.
    bool Visible() const override { return m_object.GetBool("Visible"); }
    void SetVisible(bool visible) override { m_object.Put("Visible", TriState(visible)); }
    std::string Caption() const override { return m_object.GetText("Caption"); }
    std::shared_ptr<automation::Presentations> Presentations() override
    {
        return std::make_shared<ComPresentations>(m_object.GetObject("Presentations", "Presentations"));
    }
    // The first handle to ask quits the application; the others find it gone.
    void Quit() override
    {
        if (m_shared->quit)
            return;
        // A failed Quit throws before quit is set, so another handle can try again and the state's
        // destructor restores the alerts.
        m_object.Call("Quit");
        m_shared->quit = true;
    }

private:
    // Declared before m_object, so the constructor makes it from a copy of object before m_object
    // takes object by move.
    std::shared_ptr<SharedApplication> m_shared;
    Dispatch m_object;
};

} // namespace

std::unique_ptr<Application> CreateApplication(const std::string& progId)
{
    const std::string what = "CreateObject(\"" + progId + "\")";
    CLSID classId{};
    // The ProgID is turned into a class id first; a failure there raises an error naming
    // CreateObject with that ProgID.
    HRESULT result = ::CLSIDFromProgID(Widen(progId).c_str(), &classId);
    if (FAILED(result))
        RaiseCallError(what, result);
    IDispatch* object = nullptr;
    // Either a local server or an in-process one is accepted, and IDispatch is asked for at once.
    result = ::CoCreateInstance(classId, nullptr, CLSCTX_LOCAL_SERVER | CLSCTX_INPROC_SERVER, IID_IDispatch,
                                reinterpret_cast<void**>(&object));
    if (FAILED(result))
        RaiseCallError(what, result);
    // The Dispatch takes over the reference CoCreateInstance gave.
    return std::make_unique<ComApplication>(Dispatch(object, "Application"));
}

} // namespace tavisk::platform::com
