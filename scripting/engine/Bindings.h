#pragma once
// How the script-side engine API reaches engine code: every native operation is an internal call
// bound by its full literal name on first use and kept for the rest of the process. A name the
// engine never registered raises "System.MissingMethodException" (message = the full name) on
// every call, and the wrapper tries again next time; other wrappers are unaffected.
//
//   Bound<"VivovEngine.Debug::Break()", void (*)()>()();
//
// Arguments follow the binding order: the script object first for instance calls, then the
// declared parameters, by-reference results last. Value types cross by address.

#include <algorithm>
#include <cstddef>
#include <initializer_list>

#include "platform/managed/InternalCalls.h"
#include "platform/managed/ManagedObject.h"

namespace VivovEngine
{
// A string literal usable as a template argument, so that every wrapper owns one slot.
template<size_t N>
struct BindingName
{
    char text[N];
    constexpr BindingName(const char (&s)[N]) { std::copy_n(s, N, text); }
};

// The native function behind the wrapper named Name, resolved on the first successful call.
template<BindingName Name, class Fn>
Fn Bound()
{
    static Managed::InternalCallSlot<Fn> s_Slot(Name.text);
    return s_Slot.Get();
}

// The shared text formatting of the script API: composite formatting with the invariant culture
// ("{0}", "{1:F1}"). A null argument array raises "System.ArgumentNullException".
namespace FormatHelper
{
Managed::String* Format(Managed::String* format, Managed::ArrayOf<Managed::ManagedObject*> args);
// Convenience form over a UTF-8 literal and a list of argument objects.
Managed::String* Format(const char* format, std::initializer_list<Managed::ManagedObject*> args);
} // namespace FormatHelper

} // namespace VivovEngine
