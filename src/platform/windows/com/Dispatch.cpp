/*
 * Wraps IDispatch late binding. Variant owns one VARIANT, Dispatch owns one counted reference to a
 * server object, and Invoke turns a member name and its arguments into GetIDsOfNames plus
 * IDispatch::Invoke, both retried while the server is busy. Get, Put, Call and the typed getters
 * all go through Invoke, while ObjectIn and the To conversions unpack its result. Failures end in
 * RaiseCallError, which throws an AutomationError.
 */
#include "platform/windows/com/Dispatch.h"

#include "merge/automation/AutomationError.h"
#include "platform/windows/WideText.h"
#include "platform/windows/com/BusyServer.h"

#include <windows.h>

#include <cstdio>

namespace tavisk::platform::com {

Variant& Variant::operator=(Variant&& other) noexcept
{
    if (this != &other) {
        ::VariantClear(&m_value);
        // The bits move and other is reset to empty, so exactly one Variant clears what it held.
        m_value = other.m_value;
        ::VariantInit(&other.m_value);
    }
    return *this;
}

Variant Variant::Int(std::int32_t value)
{
    Variant v;
    v.m_value.vt = VT_I4;
    v.m_value.lVal = value;
    return v;
}

Variant Variant::Bool(bool value)
{
    Variant v;
    v.m_value.vt = VT_BOOL;
    v.m_value.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

Variant Variant::Float(float value)
{
    Variant v;
    v.m_value.vt = VT_R4;
    v.m_value.fltVal = value;
    return v;
}

Variant Variant::Text(const std::string& utf8)
{
    Variant v;
    const std::wstring wide = Widen(utf8);
    v.m_value.vt = VT_BSTR;
    v.m_value.bstrVal = ::SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    // A null BSTR counts as out of memory only when there was text to copy.
    if (v.m_value.bstrVal == nullptr && !wide.empty())
        throw AutomationError("out of memory for a text argument");
    return v;
}

Variant Variant::Object(IDispatch* object)
{
    Variant v;
    v.m_value.vt = VT_DISPATCH;
    v.m_value.pdispVal = object;
    // The added reference is the Variant's own, given back by VariantClear; the caller keeps its
    // own.
    if (object != nullptr)
        object->AddRef();
    return v;
}

void RaiseCallError(const std::string& what, HRESULT result, EXCEPINFO* info)
{
    std::string text;
    HRESULT code = result;
    // The EXCEPINFO is read only for DISP_E_EXCEPTION: its deferred fill-in runs before the
    // description is read, its strings are freed here as the caller's to free, and the server's
    // scode, when set, replaces the general HRESULT.
    if (result == DISP_E_EXCEPTION && info != nullptr) {
        if (info->pfnDeferredFillIn != nullptr)
            info->pfnDeferredFillIn(info);
        if (info->bstrDescription != nullptr)
            text = Narrow(info->bstrDescription);
        if (info->scode != 0)
            code = info->scode;
        ::SysFreeString(info->bstrSource);
        ::SysFreeString(info->bstrDescription);
        ::SysFreeString(info->bstrHelpFile);
    }
    // Without a description from the server, ErrorText of the code gives the message.
    if (text.empty())
        text = ErrorText(static_cast<unsigned long>(code));
    char hex[16];
    // "0x" and eight upper-case hex digits fit the 16-byte buffer.
    std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
    throw AutomationError("PowerPoint: " + what + " failed: " + text + " (HRESULT " + hex + ")");
}

Dispatch::~Dispatch()
{
    if (m_object != nullptr)
        m_object->Release();
}

Dispatch::Dispatch(const Dispatch& other) : m_object(other.m_object), m_kind(other.m_kind)
{
    if (m_object != nullptr)
        m_object->AddRef();
}

Dispatch& Dispatch::operator=(const Dispatch& other)
{
    // The copy takes its reference before the move releases the old object, so assigning a
    // Dispatch to itself keeps the object alive.
    Dispatch copy(other);
    *this = std::move(copy);
    return *this;
}

Dispatch::Dispatch(Dispatch&& other) noexcept : m_object(other.m_object), m_kind(std::move(other.m_kind))
{
    other.m_object = nullptr;
}

Dispatch& Dispatch::operator=(Dispatch&& other) noexcept
{
    if (this != &other) {
        if (m_object != nullptr)
            m_object->Release();
        m_object = other.m_object;
        m_kind = std::move(other.m_kind);
        // The other handle is left empty, so only this one releases the object.
        other.m_object = nullptr;
    }
    return *this;
}

Variant Dispatch::Invoke(const std::string& member, WORD flags, std::vector<Variant> arguments, Named named) const
{
    // A moved-from or default Dispatch has no object; the error still names the member.
    if (m_object == nullptr)
        throw AutomationError("PowerPoint: " + What(member) + " failed: the object is gone");

    // The member's name first, then the names of the named arguments: one lookup
    // gives the member's DISPID and those of its parameters.
    std::vector<std::wstring> names{Widen(member)};
    for (const auto& [name, value] : named)
        names.push_back(Widen(name));
    std::vector<LPOLESTR> namePointers;
    for (std::wstring& name : names)
        namePointers.push_back(name.data());
    // Each name's DISPID lands at the same index: ids[0] is the member, ids[1] onwards the named
    // arguments in their given order.
    std::vector<DISPID> ids(names.size(), DISPID_UNKNOWN);
    // A busy PowerPoint's rejection is retried for a bounded time, at the lookup as at the call.
    HRESULT result = RetryWhileBusy([&] {
        return m_object->GetIDsOfNames(IID_NULL, namePointers.data(), static_cast<UINT>(namePointers.size()),
                                       LOCALE_USER_DEFAULT, ids.data());
    });
    if (FAILED(result))
        RaiseCallError(What(member), result);

    // IDispatch takes the arguments last first, named ones before positional ones.
    std::vector<VARIANT> packed;
    std::vector<DISPID> namedIds;
    for (auto it = named.rbegin(); it != named.rend(); ++it)
        packed.push_back(it->second.get());
    // With named arguments A then B, ids is {member, A, B}; packed starts B, A and namedIds gets
    // ids[2], ids[1], so each DISPID lines up with its value.
    for (std::size_t i = named.size(); i > 0; --i)
        namedIds.push_back(ids[i]);
    // Positional arguments follow reversed, so the first positional argument ends up last in
    // rgvarg.
    for (auto it = arguments.rbegin(); it != arguments.rend(); ++it)
        packed.push_back(it->get());
    DISPID propertyPut = DISPID_PROPERTYPUT;
    DISPPARAMS parameters{};
    parameters.rgvarg = packed.empty() ? nullptr : packed.data();
    parameters.cArgs = static_cast<UINT>(packed.size());
    // A property write names its one value DISPID_PROPERTYPUT, and the named arguments' DISPIDs
    // are not passed then.
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        parameters.rgdispidNamedArgs = &propertyPut;
        parameters.cNamedArgs = 1;
    } else {
        parameters.rgdispidNamedArgs = namedIds.empty() ? nullptr : namedIds.data();
        parameters.cNamedArgs = static_cast<UINT>(namedIds.size());
    }

    Variant value;
    EXCEPINFO exception{};
    UINT badArgument = 0;
    // Each try starts from an empty result and a cleared exception, so nothing a rejected try left
    // behind is read or kept.
    result = RetryWhileBusy([&] {
        ::VariantClear(&value.get());
        exception = EXCEPINFO{};
        // A property write passes no result pointer.
        return m_object->Invoke(ids[0], IID_NULL, LOCALE_USER_DEFAULT, flags, &parameters,
                                (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) ? nullptr : &value.get(),
                                &exception, &badArgument);
    });
    if (FAILED(result))
        RaiseCallError(What(member), result, &exception);
    return value;
}

Variant Dispatch::Call(const std::string& member, std::vector<Variant> arguments, Named named) const
{
    return Invoke(member, DISPATCH_METHOD, std::move(arguments), std::move(named));
}

Variant Dispatch::Get(const std::string& member, std::vector<Variant> indexes) const
{
    // Collections answer Item(i) as a method or as a property; both are asked for.
    return Invoke(member, DISPATCH_PROPERTYGET | DISPATCH_METHOD, std::move(indexes), {});
}

void Dispatch::Put(const std::string& member, Variant value) const
{
    std::vector<Variant> arguments;
    arguments.push_back(std::move(value));
    Invoke(member, DISPATCH_PROPERTYPUT, std::move(arguments), {});
}

Dispatch ObjectIn(Variant result, const std::string& what, const std::string& kind)
{
    VARIANT& v = result.get();
    if (v.vt == VT_DISPATCH && v.pdispVal != nullptr) {
        IDispatch* object = v.pdispVal;
        v.vt = VT_EMPTY; // the reference moves to the Dispatch
        return Dispatch(object, kind);
    }
    if (v.vt == VT_UNKNOWN && v.punkVal != nullptr) {
        IDispatch* object = nullptr;
        // QueryInterface gives the Dispatch a reference of its own; result still releases the
        // IUnknown when it goes.
        const HRESULT queried = v.punkVal->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&object));
        if (FAILED(queried))
            RaiseCallError(what, queried);
        return Dispatch(object, kind);
    }
    // Any other type, or a null object pointer, ends in this error.
    throw AutomationError("PowerPoint: " + what + " gave no object");
}

Dispatch Dispatch::GetObject(const std::string& member, const std::string& kind, std::vector<Variant> indexes) const
{
    return ObjectIn(Get(member, std::move(indexes)), What(member), kind);
}

namespace {

Variant Converted(const Variant& value, VARTYPE type, const std::string& what)
{
    Variant converted;
    // Converts into a fresh Variant with no flags; value is only read, and the const_cast serves
    // the API's signature.
    const HRESULT result = ::VariantChangeType(&converted.get(), const_cast<VARIANT*>(&value.get()), 0, type);
    if (FAILED(result))
        RaiseCallError(what, result);
    return converted;
}

} // namespace

std::int32_t ToInt(const Variant& value, const std::string& what)
{
    return Converted(value, VT_I4, what).get().lVal;
}

float ToFloat(const Variant& value, const std::string& what)
{
    return Converted(value, VT_R4, what).get().fltVal;
}

std::string ToText(const Variant& value, const std::string& what)
{
    const Variant text = Converted(value, VT_BSTR, what);
    // A null BSTR stands for empty text and gives an empty string.
    return text.get().bstrVal == nullptr ? std::string() : Narrow(text.get().bstrVal);
}

std::int32_t Dispatch::GetInt(const std::string& member, std::vector<Variant> indexes) const
{
    return ToInt(Get(member, std::move(indexes)), What(member));
}

float Dispatch::GetFloat(const std::string& member) const
{
    return ToFloat(Get(member), What(member));
}

bool Dispatch::GetBool(const std::string& member) const
{
    // Any non-zero number counts as true, so Office's -1, VARIANT_TRUE and 1 all give true.
    return ToInt(Get(member), What(member)) != 0;
}

std::string Dispatch::GetText(const std::string& member, std::vector<Variant> indexes) const
{
    return ToText(Get(member, std::move(indexes)), What(member));
}

} // namespace tavisk::platform::com
