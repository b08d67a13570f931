#pragma once
// Builds engine strings from a format text with numbered or named placeholders ("{0}", "{1,5}",
// "{2:X4}", "{name}"): each argument carries a formatter that appends it, honouring a format
// specification; the placeholder's alignment pads the result with spaces.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include "Runtime/Utilities/Word.h"

// A text that need not be zero-terminated.
struct FormatTextView
{
    const char* data = nullptr;
    size_t length = 0;

    FormatTextView() = default;
    FormatTextView(const char* d, size_t n) : data(d), length(n) {}
    FormatTextView(const char* s) : data(s), length(s != nullptr ? std::strlen(s) : 0) {}
};

// Appends the argument stored at slot to out in its placeholder form.
typedef void (*FormatArgFunc)(core::string& out, FormatTextView specification, const void* slot);

struct FormatArgTableEntry
{
    FormatArgFunc formatter = nullptr;
    const void* typeDescriptor = nullptr;
};

// One static table per argument list. Bit i of namedMask: argument i can be addressed by name, and
// its slot holds a pointer to a FormatNamedArg.
struct FormatArgTable
{
    int32_t count = 0;
    uint32_t namedMask = 0;
    const FormatArgTableEntry* entries = nullptr;
};

// The record behind a named argument's slot: its name and its own value slot.
struct FormatNamedArg
{
    const char* name;
    uint64_t slot;
};

// The table and one 8-byte slot per argument (an integer in its low half, a text as the pointer).
struct FormatArgs
{
    const FormatArgTable* table = nullptr;
    const uint64_t* slots = nullptr;
};

void FormatPlaceholders(core::string& out, FormatTextView format, const FormatArgs& args);
core::string FormatPlaceholdersToString(FormatTextView format, const FormatArgs& args);

void FormatCStringArg(core::string& out, FormatTextView specification, const void* slot);
void FormatIntArg(core::string& out, FormatTextView specification, const void* slot);
void FormatInteger(core::string& out, int32_t value, FormatTextView specification);

// ---- building argument lists ---------------------------------------------------------------------

namespace placeholder_detail
{
    inline uint64_t ToSlot(int32_t v) { return static_cast<uint32_t>(v); }
    inline uint64_t ToSlot(const char* s) { return reinterpret_cast<uintptr_t>(s); }
    inline FormatArgFunc FormatterFor(int32_t) { return &FormatIntArg; }
    inline FormatArgFunc FormatterFor(const char*) { return &FormatCStringArg; }
}

// Positional arguments of the two types this system formats: 32-bit integers and texts.
//   FormatArgList<3> list("Job", "Worker", 3);  FormatPlaceholdersToString("{0}.{1} {2}", list.Get());
template<int N>
class FormatArgList
{
public:
    template<typename... A>
    explicit FormatArgList(A... values)
    {
        static_assert(sizeof...(A) == N, "argument count");
        int i = 0;
        ((m_Entries[i].formatter = placeholder_detail::FormatterFor(values), m_Slots[i] = placeholder_detail::ToSlot(values), ++i), ...);
        m_Table.count = N;
        m_Table.entries = m_Entries;
    }
    // Makes argument i addressable by name as well.
    void SetName(int i, const char* name)
    {
        m_Named[i] = FormatNamedArg{name, m_Slots[i]};
        m_Slots[i] = reinterpret_cast<uintptr_t>(&m_Named[i]);
        m_Table.namedMask |= 1u << i;
    }
    FormatArgs Get() const { return FormatArgs{&m_Table, m_Slots}; }

private:
    FormatArgTableEntry m_Entries[N];
    FormatArgTable m_Table;
    uint64_t m_Slots[N] = {};
    FormatNamedArg m_Named[N] = {};
};

// Appends value printed with "%i" / "%u" to a chunked text builder (anything with
// Append(const char*, size_t) returning the builder).
template<typename Builder>
Builder& AppendIntToBuilder(Builder& builder, int32_t value)
{
    const core::string s = FormatString("%i", value);
    return builder.Append(s.c_str(), s.size());
}

template<typename Builder>
Builder& AppendUIntToBuilder(Builder& builder, uint32_t value)
{
    const core::string s = FormatString("%u", value);
    return builder.Append(s.c_str(), s.size());
}
