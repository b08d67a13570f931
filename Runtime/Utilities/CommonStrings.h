#pragma once
// The built-in common names: one read-only buffer of zero-terminated names whose order is fixed.
// Serialized type trees store a common name as its byte offset in this buffer with bit 31 set, and
// shared constant strings that equal a common name point into it instead of allocating.

#include <cstddef>
#include <cstdint>

inline constexpr size_t kCommonStringBufferSize = 1153;
inline constexpr uint32_t kCommonStringOffsetFlag = 0x80000000u;

// The buffer; the last byte (offset 1,152) is the empty name.
extern const char kCommonStringBuffer[];

// Offsets of each name, e.g. kCommonString_m_Name.
enum CommonStringOffset : uint32_t
{
#define DO_COMMON_STRING(identifier, text, offset) kCommonString_##identifier = offset,
#include "Runtime/Utilities/CommonStrings.def"
#undef DO_COMMON_STRING
};

inline constexpr size_t kCommonStringCount = 108;

// True when the pointer lies inside the common-name buffer.
inline bool IsCommonString(const char* text)
{
    return text >= kCommonStringBuffer && text < kCommonStringBuffer + kCommonStringBufferSize;
}

// The name at `offset`, or null when the offset is outside the buffer or not the start of a name.
const char* GetCommonStringAtOffset(uint32_t offset);

// The lookup over the buffer: 21 buckets of {FNV-1a hash, name} keyed by hash modulo 21. Built on
// first use (or by Initialize) and read-only afterwards.
namespace CommonStringTable
{
// Pointer into the buffer for an equal name, else null. A pointer already inside the buffer is
// returned unchanged.
const char* Find(const char* text);
const char* Find(const char* text, size_t length);
void Initialize();
void Cleanup();
}

// Adds the start-up record (order -1) that builds the lookup and frees it at shutdown.
void RegisterCommonStringsStaticInit();
