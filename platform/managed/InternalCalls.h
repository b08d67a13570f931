#pragma once
// The internal-call table: native functions that script code calls, by full name
// ("Namespace.Class::Method", nested classes joined with '/'). Filled before any script runs;
// read by the script-side wrappers on their first call.

#include <cstddef>
#include <string_view>

namespace Managed
{
using InternalCallFn = const void*;

// Adds or replaces the entry (a later add of the same name wins). Thread-safe.
void AddInternalCall(std::string_view name, InternalCallFn function);
// The function for the name: the whole text first, then (when it holds '(') the text before the
// first '(' ("VivovEngine.GameObject::SetActive(System.Boolean)" finds
// "VivovEngine.GameObject::SetActive"). Null when neither is registered.
InternalCallFn ResolveInternalCall(std::string_view name);
// As ResolveInternalCall, but a missing name raises "System.MissingMethodException" whose message
// is the whole name.
InternalCallFn ResolveInternalCallOrRaise(std::string_view name);
size_t GetInternalCallCount();

// A script-side binding slot: resolves its name on first use and keeps the function.
template<class Fn>
class InternalCallSlot
{
public:
    explicit constexpr InternalCallSlot(const char* name) : m_Name(name) {}
    Fn Get()
    {
        if (m_Function == nullptr)
            m_Function = reinterpret_cast<Fn>(const_cast<void*>(ResolveInternalCallOrRaise(m_Name)));
        return m_Function;
    }
    const char* GetName() const { return m_Name; }

private:
    const char* m_Name;
    Fn m_Function = nullptr;
};

} // namespace Managed
