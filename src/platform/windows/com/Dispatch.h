#pragma once
// Late-bound calls through IDispatch: members looked up by name at run time,
// arguments and results as variants. Every failed call raises the engine's
// AutomationError, naming the member, the server's own text for the failure
// and the HRESULT.

#include <oaidl.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tavisk::platform::com {

// A VARIANT that owns what it holds.
class Variant {
public:
    Variant() { ::VariantInit(&m_value); }
    ~Variant() { ::VariantClear(&m_value); }
    Variant(const Variant&) = delete;
    Variant& operator=(const Variant&) = delete;
    Variant(Variant&& other) noexcept : m_value(other.m_value) { ::VariantInit(&other.m_value); }
    Variant& operator=(Variant&& other) noexcept;

    static Variant Int(std::int32_t value);
    static Variant Bool(bool value);
    static Variant Float(float value);
    static Variant Text(const std::string& utf8);
    // Holds a reference of its own to `object`.
    static Variant Object(IDispatch* object);

    VARIANT& get() { return m_value; }
    const VARIANT& get() const { return m_value; }

private:
    VARIANT m_value;
};

// Turns a failed HRESULT into an AutomationError naming `what` ("Presentations.Open").
// `info` is the server's exception information when the call returned DISP_E_EXCEPTION.
[[noreturn]] void RaiseCallError(const std::string& what, HRESULT result, EXCEPINFO* info = nullptr);

// One object of the server, held by reference count. `kind` names it in error
// messages ("Presentation").
class Dispatch {
public:
    Dispatch() = default;
    // Takes over the reference the caller holds.
    Dispatch(IDispatch* object, std::string kind) : m_object(object), m_kind(std::move(kind)) {}
    ~Dispatch();
    Dispatch(const Dispatch& other);
    Dispatch& operator=(const Dispatch& other);
    Dispatch(Dispatch&& other) noexcept;
    Dispatch& operator=(Dispatch&& other) noexcept;

    IDispatch* object() const { return m_object; }
    const std::string& kind() const { return m_kind; }

    using Named = std::vector<std::pair<std::string, Variant>>;

    // A method call with positional arguments (first argument first) and named ones.
    Variant Call(const std::string& member, std::vector<Variant> arguments = {}, Named named = {}) const;
    // A property read, with the indexes a parameterised property takes.
    Variant Get(const std::string& member, std::vector<Variant> indexes = {}) const;
    // A property write; an object value is put by reference, as assigning one
    // object property from another does.
    void Put(const std::string& member, Variant value) const;

    // The object a property or an indexed item stands for; `kind` names it.
    Dispatch GetObject(const std::string& member, const std::string& kind, std::vector<Variant> indexes = {}) const;

    std::int32_t GetInt(const std::string& member, std::vector<Variant> indexes = {}) const;
    float GetFloat(const std::string& member) const;
    // Office's tri-state booleans (-1 true, 0 false) and plain VARIANT_BOOLs alike.
    bool GetBool(const std::string& member) const;
    std::string GetText(const std::string& member, std::vector<Variant> indexes = {}) const;

private:
    Variant Invoke(const std::string& member, WORD flags, std::vector<Variant> arguments, Named named) const;
    std::string What(const std::string& member) const { return m_kind + "." + member; }

    IDispatch* m_object = nullptr;
    std::string m_kind;
};

// The object a call gave as its result; `what` names the call in the error
// raised when it gave none, `kind` names the object.
Dispatch ObjectIn(Variant result, const std::string& what, const std::string& kind);

// Conversions of a result; each raises an AutomationError naming `what` when the
// value has another type that does not convert.
std::int32_t ToInt(const Variant& value, const std::string& what);
float ToFloat(const Variant& value, const std::string& what);
std::string ToText(const Variant& value, const std::string& what);

} // namespace tavisk::platform::com
