// A stand-in for PowerPoint's automation server, for the tests of the COM
// backend. Registered as "PowerPoint.Application" (DllRegisterServer) in the
// tests' private Wine prefix, it answers the object model through IDispatch
// alone, as PowerPoint answers a late-bound client.
//
//   SCRIPTED_POWERPOINT_LOG   file every call is appended to, one line each:
//                               Kind[where].Member           a property read
//                               Kind[where].Member(1)        an indexed read or a method call
//                               Kind[where].Member = -1      a property write
//                               Presentations.Open(FileName="...", ReadOnly=1)   named arguments
//                             where an object belongs to a presentation or a slide, [where]
//                             names it: the file's name, or "Presentation1" for a new one,
//                             then "#N" for its slide N. A call made to fail ends in " -> failed".
//   SCRIPTED_POWERPOINT_FAIL  calls to fail, comma-separated: "Kind.Member#N" or
//                             "Kind[where].Member#N" fails the N-th such call, without "#N"
//                             every one; "CreateObject" fails the creation of the application
//   SCRIPTED_POWERPOINT_BUSY  calls rejected as a busy PowerPoint rejects them (RPC_E_CALL_REJECTED),
//                             comma-separated: "Kind.Member#N" rejects the first N such calls,
//                             without "#N" every one; logged with " -> rejected"
//
// It is as strict as PowerPoint where a client could come to rely on leniency:
// one application per process, however often it is created, until it quits;
// after Quit every object of that application answers as a server that is gone
// (RPC_E_DISCONNECTED, logged " -> disconnected"); a named argument the member
// does not take is unknown (DISP_E_UNKNOWNNAME at the lookup, DISP_E_PARAMNOTFOUND
// at the call); a method must be called as one and a property read or written
// as one (DISP_E_MEMBERNOTFOUND, logged " -> wrong kind of call").
//
// The presentations it opens are text files:
//   scripted deck
//   slide follow                  a slide that follows its master's background
//   slide solid                   a background of its own: solid, patterned,
//   slide gradient 2              gradient with its colour type, textured with
//   slide textured 1              its texture type, or picture
//   slide picture shapes=2        (shapes=N: the shapes on the slide)
// SaveAs writes the presentation back in that form, one line per slide with
// where it came from and what was carried onto it.

#include "platform/windows/WideText.h"

#include <windows.h>
#include <objbase.h>
#include <oaidl.h>

#include <algorithm>
#include <filesystem>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tavisk::platform::Narrow;
using tavisk::platform::Widen;

// {6A1F0C3E-5B7D-4E2A-9C41-7D3B2E8F1A55}
const CLSID kClassId = {0x6a1f0c3e, 0x5b7d, 0x4e2a, {0x9c, 0x41, 0x7d, 0x3b, 0x2e, 0x8f, 0x1a, 0x55}};
const wchar_t kClassIdText[] = L"{6A1F0C3E-5B7D-4E2A-9C41-7D3B2E8F1A55}";
const wchar_t kProgId[] = L"PowerPoint.Application";

HMODULE g_module = nullptr;

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Read from the process's environment block each time, so that a test may change it between calls.
std::string Environment(const wchar_t* name)
{
    wchar_t value[4096];
    const DWORD length = ::GetEnvironmentVariableW(name, value, 4096);
    return length == 0 || length >= 4096 ? std::string() : Narrow(std::wstring(value, length));
}

// ---------------------------------------------------------------------------
// The script: the log and the calls to fail.

std::mutex g_mutex;
std::map<std::string, int> g_callCounts;

void Log(const std::string& line)
{
    const std::string file = Environment(L"SCRIPTED_POWERPOINT_LOG");
    if (file.empty())
        return;
    std::ofstream out(std::filesystem::path(Widen(file)), std::ios::app | std::ios::binary);
    out << line << "\n";
}

// An item of a script list: "Member", "Kind[place].Member" or either with
// "#N" after it (a count; a '#' inside the place's brackets is part of it).
struct ScriptItem {
    std::string text;
    std::string key;
    int count = 0;  // 0: every call
};

std::vector<ScriptItem> ScriptItems(const wchar_t* variable, const std::string& named, const std::string& bare)
{
    std::vector<ScriptItem> matching;
    std::stringstream list(Environment(variable));
    for (std::string item; std::getline(list, item, ',');) {
        const std::size_t hash = item.rfind('#');
        const bool counted = hash != std::string::npos && item.find(']', hash) == std::string::npos;
        ScriptItem entry{item, counted ? item.substr(0, hash) : item, counted ? std::atoi(item.c_str() + hash + 1) : 0};
        if (entry.key == named || entry.key == bare)
            matching.push_back(std::move(entry));
    }
    return matching;
}

// Whether the call now made is one the script fails: `named` is the call with
// its object's place ("Slides[a.pptx].Item"), `bare` without ("Slides.Item").
// "#N" fails the Nth call only.
bool ScriptFails(const std::string& named, const std::string& bare)
{
    const int namedCall = ++g_callCounts[named];
    const int bareCall = named == bare ? namedCall : ++g_callCounts[bare];
    for (const ScriptItem& item : ScriptItems(L"SCRIPTED_POWERPOINT_FAIL", named, bare)) {
        if (item.count == 0 || item.count == (item.key == named ? namedCall : bareCall))
            return true;
    }
    return false;
}

// Whether the call now made is one the script rejects as busy: "#N" rejects
// the first N calls.
std::map<std::string, int> g_busyCounts;
bool ScriptBusy(const std::string& named, const std::string& bare)
{
    for (const ScriptItem& item : ScriptItems(L"SCRIPTED_POWERPOINT_BUSY", named, bare)) {
        if (item.count == 0 || ++g_busyCounts[item.text] <= item.count)
            return true;
    }
    return false;
}

// The members called as methods; every other member is a property.
bool IsMethod(const std::string& member)
{
    static const char* const kMethods[] = {
        "copy", "paste", "add", "open", "close", "saveas", "savecopyas", "quit", "range", "export", "item",
        "solid", "patterned", "presettextured", "onecolorgradient", "twocolorgradient", "presetgradient",
        "userpicture", "delete", "addbeforeslide", "name(section)", "firstslide", "slidescount"};
    for (const char* method : kMethods)
        if (member == method)
            return true;
    return false;
}

// The parameters a member takes by name, as PowerPoint's type library names them.
const std::vector<std::string>& ParametersOf(const std::string& member)
{
    static const std::map<std::string, std::vector<std::string>> kParameters{
        {"open", {"filename", "readonly", "untitled", "withwindow"}},
        {"saveas", {"filename", "fileformat", "embedtruetypefonts"}},
        {"savecopyas", {"filename", "fileformat", "embedtruetypefonts"}},
        {"export", {"filename", "filtername", "scalewidth", "scaleheight"}},
        {"userpicture", {"picturefile"}},
        {"item", {"index"}},
        {"add", {"index", "layout"}},
        {"patterned", {"pattern"}},
    };
    static const std::vector<std::string> kNone;
    auto it = kParameters.find(member);
    return it == kParameters.end() ? kNone : it->second;
}

bool TakesParameter(const std::string& member, const std::string& parameter)
{
    const auto& parameters = ParametersOf(member);
    return std::find(parameters.begin(), parameters.end(), parameter) != parameters.end();
}

// The application alive in this process, and which one it is: an object made
// for an application that has quit answers as a server that is gone.
class Application;
Application* g_application = nullptr;
int g_liveApplication = 0;
int g_applications = 0;

// DISPIDs: one table of names for every object, compared without letter case.
std::vector<std::string> g_names;
int g_newPresentations = 0;

DISPID IdOf(const std::string& name)
{
    const std::string lower = Lower(name);
    for (std::size_t i = 0; i < g_names.size(); ++i)
        if (Lower(g_names[i]) == lower)
            return static_cast<DISPID>(i + 1);
    g_names.push_back(name);
    return static_cast<DISPID>(g_names.size());
}

// ---------------------------------------------------------------------------
// The model.

struct SlideState {
    std::string origin;       // "a.pptx#2", "layout-1" for a slide added on a layout
    std::string where;        // the presentation and place it is in: "Presentation1#3"
    std::string background;   // follow, solid, patterned, gradient, textured, picture
    int colorType = 0;        // gradient colour type or texture type
    int shapes = 0;
    bool follow = true;
    bool displayMasterShapes = true;
    bool shapesVisible = true;
    std::vector<std::string> carried; // what was set on the slide, in order
};
using SlidePtr = std::shared_ptr<SlideState>;

struct PresentationState {
    std::string fullName;
    std::string name;         // the file's name, or "Presentation1" for a new one
    std::vector<SlidePtr> slides;
    int firstSlideNumber = 1;
    float width = 720;
    float height = 540;
};
using PresentationPtr = std::shared_ptr<PresentationState>;

// The applications of the process share one clipboard, as PowerPoint's windows share Windows' own.
SlidePtr g_clipboard;

std::string FileName(const std::string& path)
{
    const std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Describe(const SlideState& slide)
{
    std::string line = "slide " + slide.origin;
    if (slide.follow)
        line += " follows-master";
    for (const std::string& item : slide.carried)
        line += " " + item;
    return line;
}

// ---------------------------------------------------------------------------
// IDispatch for every object; each kind answers its members.

struct Call {
    std::string member;                  // as the client spelt it
    WORD flags = 0;
    std::vector<VARIANT*> arguments;     // positional, first first
    std::map<std::string, VARIANT*> named;  // by lower-case name
    VARIANT* value = nullptr;            // the value of a property write

    VARIANT* Argument(std::size_t i, const char* name) const
    {
        auto it = named.find(Lower(name));
        if (it != named.end())
            return it->second;
        return i < arguments.size() ? arguments[i] : nullptr;
    }
};

// A failure the object raises itself (a file it cannot read).
struct Refusal {
    std::string text;
};

long IntOf(const VARIANT* v)
{
    if (v == nullptr)
        throw Refusal{"an argument is missing"};
    VARIANT converted;
    ::VariantInit(&converted);
    if (FAILED(::VariantChangeType(&converted, const_cast<VARIANT*>(v), 0, VT_I4)))
        throw Refusal{"an argument is not a number"};
    return converted.lVal;
}

std::string TextOf(const VARIANT* v)
{
    if (v == nullptr || v->vt != VT_BSTR)
        throw Refusal{"an argument is not a text"};
    return v->bstrVal == nullptr ? std::string() : Narrow(v->bstrVal);
}

class Object;
std::string Shown(const VARIANT* v);

class Object : public IDispatch {
public:
    Object(std::string kind, std::string where = {})
        : m_kind(std::move(kind)), m_where(std::move(where)), m_application(g_liveApplication)
    {
    }
    virtual ~Object() = default;

    const std::string& kind() const { return m_kind; }
    // The kind with the place the object belongs to: "Fill[a.pptx#2]".
    std::string name() const { return m_where.empty() ? m_kind : m_kind + "[" + m_where + "]"; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (riid == IID_IUnknown || riid == IID_IDispatch) {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override
    {
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (Disconnected()) {
            Log(name() + "." + (count > 0 ? Narrow(names[0]) : std::string()) + " -> disconnected");
            return RPC_E_DISCONNECTED;
        }
        // The names after the member's are its parameters: one it does not take is unknown.
        HRESULT result = S_OK;
        const std::string member = count > 0 ? Lower(Narrow(names[0])) : std::string();
        for (UINT i = 0; i < count; ++i) {
            if (i > 0 && !TakesParameter(member, Lower(Narrow(names[i])))) {
                ids[i] = DISPID_UNKNOWN;
                result = DISP_E_UNKNOWNNAME;
                continue;
            }
            ids[i] = IdOf(Narrow(names[i]));
        }
        return result;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* parameters, VARIANT* result,
                                     EXCEPINFO* exception, UINT*) override
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (id < 1 || static_cast<std::size_t>(id) > g_names.size())
            return DISP_E_MEMBERNOTFOUND;
        if (Disconnected()) {
            Log(name() + "." + g_names[static_cast<std::size_t>(id - 1)] + " -> disconnected");
            return RPC_E_DISCONNECTED;
        }
        Call call;
        call.member = g_names[static_cast<std::size_t>(id - 1)];
        call.flags = flags;
        const UINT namedCount = parameters->cNamedArgs;
        for (UINT i = parameters->cArgs; i > namedCount; --i)
            call.arguments.push_back(&parameters->rgvarg[i - 1]);
        // Named arguments in the order the client gave them (the last one comes first).
        std::vector<std::pair<std::string, VARIANT*>> namedInOrder;
        for (UINT k = namedCount; k > 0; --k) {
            const DISPID argument = parameters->rgdispidNamedArgs[k - 1];
            if (argument == DISPID_PROPERTYPUT) {
                call.value = &parameters->rgvarg[k - 1];
                continue;
            }
            if (argument < 1 || static_cast<std::size_t>(argument) > g_names.size())
                return DISP_E_PARAMNOTFOUND;
            const std::string name = g_names[static_cast<std::size_t>(argument - 1)];
            if (!TakesParameter(Lower(call.member), Lower(name)))
                return DISP_E_PARAMNOTFOUND;
            call.named[Lower(name)] = &parameters->rgvarg[k - 1];
            namedInOrder.emplace_back(name, &parameters->rgvarg[k - 1]);
        }

        const std::string what = name() + "." + call.member;
        std::string line = what;
        if (!call.arguments.empty() || !namedInOrder.empty() || (flags & DISPATCH_METHOD && !(flags & DISPATCH_PROPERTYGET))) {
            line += "(";
            bool first = true;
            for (const VARIANT* argument : call.arguments) {
                line += (first ? "" : ", ") + Shown(argument);
                first = false;
            }
            for (const auto& [name, argument] : namedInOrder) {
                line += (first ? "" : ", ") + name + "=" + Shown(argument);
                first = false;
            }
            line += ")";
        }
        if (call.value != nullptr)
            line += " = " + Shown(call.value);

        // A method is called, a property read or written; anything else is not found.
        const bool method = IsMethod(MemberKey(call.member));
        const bool asProperty = (flags & (DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
        const bool writes = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
        if (method ? !(flags & DISPATCH_METHOD) || writes : !asProperty || (writes != (call.value != nullptr))) {
            Log(line + " -> wrong kind of call");
            return DISP_E_MEMBERNOTFOUND;
        }
        if (ScriptBusy(what, m_kind + "." + call.member)) {
            Log(line + " -> rejected");
            return RPC_E_CALL_REJECTED;
        }
        if (ScriptFails(what, m_kind + "." + call.member)) {
            Log(line + " -> failed");
            return Raise(exception, what + " failed as the script asked");
        }
        Log(line);
        if (result != nullptr)
            ::VariantInit(result);
        try {
            if (!Answer(call, result))
                return DISP_E_MEMBERNOTFOUND;
        } catch (const Refusal& refusal) {
            return Raise(exception, refusal.text);
        }
        return S_OK;
    }

protected:
    // Answers one call; false when the object has no such member.
    virtual bool Answer(const Call& call, VARIANT* result) = 0;
    // The member as IsMethod knows it: a section's Name is a method, every other Name a property.
    virtual std::string MemberKey(const std::string& member) const { return Lower(member); }
    bool Disconnected() const { return m_application != g_liveApplication; }

    static bool Is(const Call& call, const char* member) { return Lower(call.member) == Lower(member); }
    static bool Puts(const Call& call) { return call.value != nullptr; }

    static void Return(VARIANT* result, long value)
    {
        if (result == nullptr)
            return;
        result->vt = VT_I4;
        result->lVal = value;
    }
    static void ReturnFloat(VARIANT* result, float value)
    {
        if (result == nullptr)
            return;
        result->vt = VT_R4;
        result->fltVal = value;
    }
    static void ReturnText(VARIANT* result, const std::string& text)
    {
        if (result == nullptr)
            return;
        result->vt = VT_BSTR;
        result->bstrVal = ::SysAllocString(Widen(text).c_str());
    }
    static void ReturnObject(VARIANT* result, Object* object)
    {
        if (result == nullptr) {
            object->Release();
            return;
        }
        result->vt = VT_DISPATCH;
        result->pdispVal = object;
    }

private:
    static HRESULT Raise(EXCEPINFO* exception, const std::string& text)
    {
        if (exception != nullptr) {
            *exception = EXCEPINFO{};
            exception->scode = E_FAIL;
            exception->bstrSource = ::SysAllocString(L"Scripted PowerPoint");
            exception->bstrDescription = ::SysAllocString(Widen(text).c_str());
        }
        return DISP_E_EXCEPTION;
    }

    std::atomic<ULONG> m_references{1};
    std::string m_kind;
    std::string m_where;
    int m_application;
};

std::string Shown(const VARIANT* v)
{
    switch (v->vt) {
    case VT_I2:
        return std::to_string(v->iVal);
    case VT_I4:
    case VT_INT:
        return std::to_string(v->lVal);
    case VT_BOOL:
        return v->boolVal ? "True" : "False";
    case VT_R4:
    case VT_R8: {
        char text[32];
        std::snprintf(text, sizeof text, "%g", v->vt == VT_R4 ? static_cast<double>(v->fltVal) : v->dblVal);
        return text;
    }
    case VT_BSTR:
        return "\"" + (v->bstrVal == nullptr ? std::string() : Narrow(v->bstrVal)) + "\"";
    case VT_DISPATCH:
        return v->pdispVal == nullptr ? "Nothing" : "<" + static_cast<Object*>(v->pdispVal)->name() + ">";
    default:
        return "vt" + std::to_string(v->vt);
    }
}

// Objects that stand for a name only (a design, a colour scheme, a colour).
class Named final : public Object {
public:
    Named(std::string kind, std::string where, std::string value)
        : Object(std::move(kind), std::move(where)), m_value(std::move(value))
    {
    }
    const std::string& value() const { return m_value; }

protected:
    bool Answer(const Call& call, VARIANT* result) override
    {
        if (Is(call, "Name") && !Puts(call)) {
            ReturnText(result, m_value);
            return true;
        }
        if (Is(call, "RGB") && !Puts(call)) {
            Return(result, std::atol(m_value.c_str()));
            return true;
        }
        if (Is(call, "Type")) {
            Return(result, 1);
            return true;
        }
        return false;
    }

private:
    std::string m_value;
};

const Named* NamedOf(const VARIANT* v)
{
    if (v == nullptr || v->vt != VT_DISPATCH || v->pdispVal == nullptr)
        throw Refusal{"the value is not an object"};
    const auto* named = dynamic_cast<const Named*>(static_cast<Object*>(v->pdispVal));
    if (named == nullptr)
        throw Refusal{"the value is not an object of this kind"};
    return named;
}

// A chain of objects down to a title's text (Shapes.Title.TextFrame.TextRange.Text).
class TitleText final : public Object {
public:
    TitleText(std::string kind, SlidePtr slide) : Object(std::move(kind), slide->where), m_slide(std::move(slide)) {}

protected:
    bool Answer(const Call& call, VARIANT* result) override
    {
        if (kind() == "Shape" && Is(call, "TextFrame"))
            ReturnObject(result, new TitleText("TextFrame", m_slide));
        else if (kind() == "TextFrame" && Is(call, "TextRange"))
            ReturnObject(result, new TitleText("TextRange", m_slide));
        else if (kind() == "TextRange" && Is(call, "Text") && Puts(call))
            m_slide->carried.push_back("title=\"" + TextOf(call.value) + "\"");
        else
            return false;
        return true;
    }

private:
    SlidePtr m_slide;
};

class ShapeRange final : public Object {
public:
    explicit ShapeRange(SlidePtr slide) : Object("ShapeRange", slide->where), m_slide(std::move(slide)) {}

protected:
    bool Answer(const Call& call, VARIANT*) override
    {
        if (!Is(call, "Visible") || !Puts(call))
            return false;
        m_slide->shapesVisible = IntOf(call.value) != 0;
        return true;
    }

private:
    SlidePtr m_slide;
};

class Shapes final : public Object {
public:
    explicit Shapes(SlidePtr slide) : Object("Shapes", slide->where), m_slide(std::move(slide)) {}

protected:
    bool Answer(const Call& call, VARIANT* result) override
    {
        if (Is(call, "Count"))
            Return(result, m_slide->shapes);
        else if (Is(call, "Range"))
            ReturnObject(result, new ShapeRange(m_slide));
        else if (Is(call, "Title"))
            ReturnObject(result, new TitleText("Shape", m_slide));
        else
            return false;
        return true;
    }

private:
    SlidePtr m_slide;
};

class Fill final : public Object {
public:
    explicit Fill(SlidePtr slide) : Object("Fill", slide->where), m_slide(std::move(slide)) {}

protected:
    bool Answer(const Call& call, VARIANT* result) override
    {
        const std::string& kind = m_slide->background;
        if (Is(call, "Visible")) {
            if (Puts(call))
                Carry("visible=" + std::to_string(IntOf(call.value)));
            else
                Return(result, -1);
        } else if (Is(call, "ForeColor") || Is(call, "BackColor")) {
            if (Puts(call))
                Carry(Lower(call.member) + "=" + NamedOf(call.value)->value());
            else
                ReturnObject(result, new Named("ColorFormat", m_slide->where, Is(call, "ForeColor") ? "255" : "65280"));
        } else if (Is(call, "Type")) {
            const long type = kind == "solid" ? 1 : kind == "patterned" ? 2 : kind == "gradient" ? 3
                            : kind == "textured" ? 4 : kind == "picture" ? 6 : 5;
            Return(result, type);
        } else if (Is(call, "TextureType") || Is(call, "GradientColorType")) {
            Return(result, m_slide->colorType);
        } else if (Is(call, "Pattern")) {
            Return(result, 5);
        } else if (Is(call, "PresetTexture")) {
            Return(result, 7);
        } else if (Is(call, "GradientStyle")) {
            Return(result, 1);
        } else if (Is(call, "GradientVariant")) {
            Return(result, 2);
        } else if (Is(call, "GradientDegree")) {
            ReturnFloat(result, 0.25f);
        } else if (Is(call, "PresetGradientType")) {
            Return(result, 3);
        } else if (Is(call, "Transparency") && Puts(call)) {
            Carry("transparency=" + Shown(call.value));
        } else if (Is(call, "Solid") || Is(call, "Patterned") || Is(call, "PresetTextured") || Is(call, "OneColorGradient") ||
                   Is(call, "TwoColorGradient") || Is(call, "PresetGradient")) {
            std::string item = Lower(call.member);
            for (const VARIANT* argument : call.arguments)
                item += ":" + Shown(argument);
            Carry(item);
        } else if (Is(call, "UserPicture")) {
            const std::string file = TextOf(call.Argument(0, "PictureFile"));
            std::ifstream in(std::filesystem::path(Widen(file)), std::ios::binary);
            if (!in)
                throw Refusal{"the picture " + file + " cannot be read"};
            std::string picture;
            std::getline(in, picture);
            Carry("userpicture:" + FileName(file) + "[" + picture + "]");
        } else {
            return false;
        }
        return true;
    }

private:
    void Carry(const std::string& item) { m_slide->carried.push_back(item); }

    SlidePtr m_slide;
};

class Background final : public Object {
public:
    explicit Background(SlidePtr slide) : Object("Background", slide->where), m_slide(std::move(slide)) {}

protected:
    bool Answer(const Call& call, VARIANT* result) override
    {
        if (!Is(call, "Fill"))
            return false;
        ReturnObject(result, new Fill(m_slide));
        return true;
    }

private:
    SlidePtr m_slide;
};

class Slide final : public Object {
public:
    Slide(std::string kind, SlidePtr slide) : Object(std::move(kind), slide->where), m_slide(std::move(slide)) {}

protected:
    bool Answer(const Call& call, VARIANT* result) override
    {
        if (Is(call, "Copy")) {
            g_clipboard = m_slide;
        } else if (Is(call, "Design") || Is(call, "ColorScheme")) {
            if (Puts(call))
                m_slide->carried.push_back(Lower(call.member) + "=" + NamedOf(call.value)->value());
            else
                ReturnObject(result, new Named(call.member, m_slide->where, m_slide->origin));
        } else if (Is(call, "FollowMasterBackground")) {
            if (Puts(call))
                m_slide->follow = IntOf(call.value) != 0;
            else
                Return(result, m_slide->follow ? -1 : 0);
        } else if (Is(call, "DisplayMasterShapes")) {
            if (Puts(call))
                m_slide->displayMasterShapes = IntOf(call.value) != 0;
            else
                Return(result, m_slide->displayMasterShapes ? -1 : 0);
        } else if (Is(call, "Shapes")) {
            ReturnObject(result, new Shapes(m_slide));
        } else if (Is(call, "Background")) {
            ReturnObject(result, new Background(m_slide));
        } else if (Is(call, "Export")) {
            const std::string file = TextOf(call.Argument(0, "FileName"));
            std::ofstream out(std::filesystem::path(Widen(file)), std::ios::binary);
            out << "background of " << m_slide->origin
                << (m_slide->shapesVisible || m_slide->displayMasterShapes ? " with shapes" : " alone") << "\n";
            if (!out)
                throw Refusal{"cannot write " + file};
        } else {
            return false;
        }
        return true;
    }

private:
    SlidePtr m_slide;
};

class Slides final : public Object {
public:
    explicit Slides(PresentationPtr presentation)
        : Object("Slides", presentation->name), m_presentation(std::move(presentation))
    {
    }

protected:
    bool Answer(const Call& call, VARIANT* result) override
    {
        auto& slides = m_presentation->slides;
        if (Is(call, "Count")) {
            Return(result, static_cast<long>(slides.size()));
        } else if (Is(call, "Item")) {
            const long index = IntOf(call.Argument(0, "Index"));
            if (index < 1 || static_cast<std::size_t>(index) > slides.size())
                throw Refusal{"Slides.Item: index out of bounds"};
            ReturnObject(result, new Slide("Slide", slides[static_cast<std::size_t>(index - 1)]));
        } else if (Is(call, "Paste")) {
            if (!g_clipboard)
                throw Refusal{"the clipboard is empty"};
            // The copy takes its new presentation's formatting.
            auto pasted = std::make_shared<SlideState>();
            pasted->origin = g_clipboard->origin;
            pasted->shapes = g_clipboard->shapes;
            slides.push_back(pasted);
            pasted->where = m_presentation->name + "#" + std::to_string(slides.size());
            ReturnObject(result, new Slide("SlideRange", pasted));
        } else if (Is(call, "Add")) {
            auto added = std::make_shared<SlideState>();
            added->origin = "layout-" + std::to_string(IntOf(call.Argument(1, "Layout")));
            const long index = IntOf(call.Argument(0, "Index"));
            if (index < 1 || static_cast<std::size_t>(index) > slides.size() + 1)
                throw Refusal{"Slides.Add: index out of bounds"};
            slides.insert(slides.begin() + (index - 1), added);
            added->where = m_presentation->name + "#" + std::to_string(index);
            ReturnObject(result, new Slide("Slide", added));
        } else {
            return false;
        }
        return true;
    }

private:
    PresentationPtr m_presentation;
};

class PageSetup final : public Object {
public:
    explicit PageSetup(PresentationPtr presentation)
        : Object("PageSetup", presentation->name), m_presentation(std::move(presentation))
    {
    }

protected:
    bool Answer(const Call& call, VARIANT* result) override
    {
        if (Is(call, "FirstSlideNumber")) {
            if (Puts(call))
                m_presentation->firstSlideNumber = IntOf(call.value);
            else
                Return(result, m_presentation->firstSlideNumber);
        } else if (Is(call, "SlideWidth") || Is(call, "SlideHeight")) {
            float& size = Is(call, "SlideWidth") ? m_presentation->width : m_presentation->height;
            if (Puts(call))
                size = static_cast<float>(IntOf(call.value));
            else
                ReturnFloat(result, size);
        } else {
            return false;
        }
        return true;
    }

private:
    PresentationPtr m_presentation;
};

class Sections final : public Object {
public:
    explicit Sections(const std::string& where) : Object("SectionProperties", where) {}

protected:
    std::string MemberKey(const std::string& member) const override
    {
        return Lower(member) == "name" ? "name(section)" : Lower(member);
    }
    bool Answer(const Call& call, VARIANT* result) override
    {
        if (Is(call, "Count"))
            Return(result, m_count);
        else if (Is(call, "Delete"))
            --m_count;
        else if (Is(call, "AddBeforeSlide"))
            Return(result, ++m_count);
        else
            return false;
        return true;
    }

private:
    long m_count = 0;
};

class Presentation final : public Object {
public:
    explicit Presentation(PresentationPtr presentation)
        : Object("Presentation", presentation->name), m_presentation(std::move(presentation))
    {
    }

protected:
    bool Answer(const Call& call, VARIANT* result) override
    {
        if (Is(call, "Slides")) {
            ReturnObject(result, new Slides(m_presentation));
        } else if (Is(call, "PageSetup")) {
            ReturnObject(result, new PageSetup(m_presentation));
        } else if (Is(call, "FullName")) {
            ReturnText(result, m_presentation->fullName);
        } else if (Is(call, "Close")) {
        } else if (Is(call, "SaveAs") || Is(call, "SaveCopyAs")) {
            const std::string file = TextOf(call.Argument(0, "FileName"));
            std::ofstream out(std::filesystem::path(Widen(file)), std::ios::binary | std::ios::trunc);
            out << "scripted presentation\n";
            for (const SlidePtr& slide : m_presentation->slides)
                out << Describe(*slide) << "\n";
            if (!out)
                throw Refusal{"PowerPoint could not save " + file};
            if (Is(call, "SaveAs"))
                m_presentation->fullName = file;
        } else if (Is(call, "HasVBProject")) {
            Return(result, 0);
        } else if (Is(call, "SectionProperties")) {
            ReturnObject(result, new Sections(m_presentation->name));
        } else {
            return false;
        }
        return true;
    }

private:
    PresentationPtr m_presentation;
};

// Reads a scripted deck; anything else is a file PowerPoint cannot open.
PresentationPtr ReadDeck(const std::string& path)
{
    std::ifstream in(std::filesystem::path(Widen(path)), std::ios::binary);
    std::string line;
    if (!in || !std::getline(in, line) || line.rfind("scripted deck", 0) != 0)
        throw Refusal{"PowerPoint can't read " + path + "."};
    auto deck = std::make_shared<PresentationState>();
    deck->fullName = path;
    deck->name = FileName(path);
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word != "slide")
            continue;
        auto slide = std::make_shared<SlideState>();
        slide->origin = FileName(path) + "#" + std::to_string(deck->slides.size() + 1);
        slide->where = slide->origin;
        words >> slide->background;
        slide->follow = slide->background == "follow";
        while (words >> word) {
            if (word.rfind("shapes=", 0) == 0)
                slide->shapes = std::atoi(word.c_str() + 7);
            else
                slide->colorType = std::atoi(word.c_str());
        }
        deck->slides.push_back(slide);
    }
    return deck;
}

class Presentations final : public Object {
public:
    Presentations() : Object("Presentations") {}

protected:
    bool Answer(const Call& call, VARIANT* result) override
    {
        if (Is(call, "Count")) {
            Return(result, static_cast<long>(m_open.size()));
        } else if (Is(call, "Item")) {
            const long index = IntOf(call.Argument(0, "Index"));
            if (index < 1 || static_cast<std::size_t>(index) > m_open.size())
                throw Refusal{"Presentations.Item: index out of bounds"};
            ReturnObject(result, new Presentation(m_open[static_cast<std::size_t>(index - 1)]));
        } else if (Is(call, "Add")) {
            m_open.push_back(std::make_shared<PresentationState>());
            m_open.back()->name = "Presentation" + std::to_string(++g_newPresentations);
            ReturnObject(result, new Presentation(m_open.back()));
        } else if (Is(call, "Open")) {
            m_open.push_back(ReadDeck(TextOf(call.Argument(0, "FileName"))));
            ReturnObject(result, new Presentation(m_open.back()));
        } else {
            return false;
        }
        return true;
    }

private:
    std::vector<PresentationPtr> m_open;
};

class Application final : public Object {
public:
    Application() : Object("Application"), m_presentations(new Presentations()) {}
    ~Application() override { m_presentations->Release(); }

    // Ends the application: every object of it is gone for its clients, and
    // the next creation starts another.
    void End()
    {
        if (g_application == this) {
            g_application = nullptr;
            g_liveApplication = 0;
            Release();
        }
    }

protected:
    bool Answer(const Call& call, VARIANT* result) override
    {
        if (Is(call, "Visible")) {
            if (Puts(call))
                m_visible = IntOf(call.value);
            else
                Return(result, m_visible);
        } else if (Is(call, "Caption")) {
            ReturnText(result, "Scripted PowerPoint");
        } else if (Is(call, "Presentations")) {
            m_presentations->AddRef();
            ReturnObject(result, m_presentations);
        } else if (Is(call, "DisplayAlerts")) {
            if (Puts(call))
                m_alerts = IntOf(call.value);
            else
                Return(result, m_alerts);
        } else if (Is(call, "Quit")) {
            End();
        } else {
            return false;
        }
        return true;
    }

private:
    Presentations* m_presentations;
    long m_visible = 0;
    long m_alerts = 2; // ppAlertsAll
};

class ClassFactory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *object = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** object) override
    {
        *object = nullptr;
        if (outer != nullptr)
            return CLASS_E_NOAGGREGATION;
        {
            std::lock_guard<std::mutex> lock(g_mutex);
            const bool fails = ScriptFails("CreateObject", "CreateObject");
            Log(fails ? "CreateObject -> failed" : "CreateObject");
            if (fails)
                return CO_E_SERVER_EXEC_FAILURE;
        }
        // One application per process, as PowerPoint runs once: it is made
        // by the first creation and given to every later one until it quits.
        std::lock_guard<std::mutex> lock(g_mutex);
        if (g_application == nullptr) {
            g_liveApplication = ++g_applications;
            g_application = new Application();
        }
        return g_application->QueryInterface(riid, object);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

ClassFactory g_factory;

LONG SetValue(HKEY root, const std::wstring& key, const wchar_t* name, const std::wstring& value)
{
    return ::RegSetKeyValueW(root, key.c_str(), name, REG_SZ, value.c_str(),
                             static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH)
        g_module = instance;
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID classId, REFIID riid, LPVOID* object)
{
    if (classId != kClassId) {
        *object = nullptr;
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    return g_factory.QueryInterface(riid, object);
}

// Starts the counts of calls and of new presentations again, for the next test of a process.
extern "C" void ScriptedPowerPointReset()
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_callCounts.clear();
    g_busyCounts.clear();
    g_newPresentations = 0;
    g_clipboard.reset();
    // The next test starts another PowerPoint; objects of this one are gone.
    if (g_application != nullptr)
        g_application->End();
}

STDAPI DllCanUnloadNow()
{
    return S_FALSE;
}

// Registers the server under the ProgID and its class, in process, for this machine's classes.
STDAPI DllRegisterServer()
{
    wchar_t module[MAX_PATH];
    const DWORD length = ::GetModuleFileNameW(g_module, module, MAX_PATH);
    if (length == 0 || length == MAX_PATH)
        return E_FAIL;
    const std::wstring classKey = std::wstring(L"CLSID\\") + kClassIdText;
    const LONG results[] = {
        SetValue(HKEY_CLASSES_ROOT, std::wstring(kProgId) + L"\\CLSID", nullptr, kClassIdText),
        SetValue(HKEY_CLASSES_ROOT, classKey, nullptr, L"Scripted PowerPoint"),
        SetValue(HKEY_CLASSES_ROOT, classKey + L"\\ProgID", nullptr, kProgId),
        SetValue(HKEY_CLASSES_ROOT, classKey + L"\\InprocServer32", nullptr, module),
        SetValue(HKEY_CLASSES_ROOT, classKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment"),
    };
    for (const LONG result : results)
        if (result != ERROR_SUCCESS)
            return HRESULT_FROM_WIN32(result);
    return S_OK;
}

STDAPI DllUnregisterServer()
{
    ::RegDeleteTreeW(HKEY_CLASSES_ROOT, kProgId);
    ::RegDeleteTreeW(HKEY_CLASSES_ROOT, (std::wstring(L"CLSID\\") + kClassIdText).c_str());
    return S_OK;
}
