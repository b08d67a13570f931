// The common-name buffer and its hash lookup.
#include "Runtime/Utilities/CommonStrings.h"

#include <atomic>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/StaticInit.h"
#include "Runtime/Utilities/dynamic_array.h"

// Each name followed by its terminator; the empty name last gives the final byte.
alignas(16) const char kCommonStringBuffer[kCommonStringBufferSize + 1] =
#define DO_COMMON_STRING(identifier, text, offset) text "\0"
#include "Runtime/Utilities/CommonStrings.def"
#undef DO_COMMON_STRING
    ;

namespace
{
// The transcribed offsets must follow from the order of the names.
constexpr size_t kNameLengths[] = {
#define DO_COMMON_STRING(identifier, text, offset) sizeof(text) - 1,
#include "Runtime/Utilities/CommonStrings.def"
#undef DO_COMMON_STRING
};
constexpr uint32_t kNameOffsets[] = {
#define DO_COMMON_STRING(identifier, text, offset) offset,
#include "Runtime/Utilities/CommonStrings.def"
#undef DO_COMMON_STRING
};
static_assert(sizeof(kNameLengths) / sizeof(kNameLengths[0]) == kCommonStringCount);

constexpr bool OffsetsFollowOrder()
{
    size_t at = 0;
    for (size_t i = 0; i < kCommonStringCount; ++i)
    {
        if (kNameOffsets[i] != at)
            return false;
        at += kNameLengths[i] + 1;
    }
    return at == kCommonStringBufferSize;
}
static_assert(OffsetsFollowOrder(), "common-name offsets do not match the name order");

constexpr uint32_t kBucketCount = 21;

struct CommonStringEntry
{
    uint32_t hash;
    const char* text;
};

struct CommonStringTableData
{
    dynamic_array<CommonStringEntry> buckets[kBucketCount];
    CommonStringTableData()
    {
        for (auto& b : buckets)
            b.set_memory_label(kMemString);
    }
};

std::atomic<CommonStringTableData*> s_Table{nullptr};

uint32_t HashName(const char* text, size_t length)
{
    uint32_t h = 0x811C9DC5u;
    for (size_t i = 0; i < length; ++i)
    {
        h ^= static_cast<uint8_t>(text[i]);
        h *= 16777619u;
    }
    return h;
}

CommonStringTableData* BuildTable()
{
    CommonStringTableData* table = VIVOV_NEW(CommonStringTableData, kMemString);
    for (size_t i = 0; i < kCommonStringCount; ++i)
    {
        const char* name = kCommonStringBuffer + kNameOffsets[i];
        uint32_t h = HashName(name, kNameLengths[i]);
        table->buckets[h % kBucketCount].push_back(CommonStringEntry{h, name});
    }
    for (auto& b : table->buckets)
        b.shrink_to_fit();
    return table;
}

CommonStringTableData* GetTable()
{
    CommonStringTableData* table = s_Table.load(std::memory_order_acquire);
    if (table != nullptr)
        return table;
    CommonStringTableData* built = BuildTable();
    if (s_Table.compare_exchange_strong(table, built, std::memory_order_acq_rel))
        return built;
    VIVOV_DELETE(built, kMemString);
    return table;
}
}

const char* GetCommonStringAtOffset(uint32_t offset)
{
    for (size_t i = 0; i < kCommonStringCount; ++i)
    {
        if (kNameOffsets[i] == offset)
            return kCommonStringBuffer + offset;
    }
    return nullptr;
}

namespace CommonStringTable
{
const char* Find(const char* text, size_t length)
{
    if (text == nullptr)
        return nullptr;
    if (IsCommonString(text))
        return text;
    uint32_t h = HashName(text, length);
    const auto& bucket = GetTable()->buckets[h % kBucketCount];
    for (const CommonStringEntry& e : bucket)
    {
        if (e.hash == h && std::strncmp(e.text, text, length) == 0 && e.text[length] == 0)
            return e.text;
    }
    return nullptr;
}

const char* Find(const char* text)
{
    if (text == nullptr)
        return nullptr;
    return Find(text, std::strlen(text));
}

void Initialize()
{
    GetTable();
}

void Cleanup()
{
    CommonStringTableData* table = s_Table.exchange(nullptr, std::memory_order_acq_rel);
    VIVOV_DELETE(table, kMemString);
}
}

void RegisterCommonStringsStaticInit()
{
    static StaticInitRecord s_Record;
    StaticInitCallbacks::Add(&s_Record, [](void*) { CommonStringTable::Initialize(); }, [](void*) { CommonStringTable::Cleanup(); }, -1, nullptr);
}
