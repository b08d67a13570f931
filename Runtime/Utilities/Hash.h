#pragma once
// General hash functions of the engine: CityHash64 (version 1.1, unseeded), SpookyHash V2 128-bit,
// the standard reflected CRC-32, and the small key hashes of the registry hash tables.

#include <cstddef>
#include <cstdint>

struct Hash128
{
    uint64_t u64[2] = {0, 0};

    bool operator==(const Hash128& o) const { return u64[0] == o.u64[0] && u64[1] == o.u64[1]; }
    bool operator!=(const Hash128& o) const { return !(*this == o); }
};

uint64_t CityHash64(const void* data, size_t length);

// SpookyHash V2 Hash128. The two values are the seeds on entry and receive the result. Chaining the
// result of one call into the next hashes several fields in sequence.
void SpookyHash128(const void* data, size_t length, uint64_t* hash1, uint64_t* hash2);

// Hash128 of one block starting from seeds 0 and 0.
Hash128 ComputeHash128(const void* data, size_t length);

// value = (value >> 8) ^ table[(value ^ byte) & 0xFF] for each byte. Start from 0xFFFFFFFF and
// invert the final value for the standard CRC-32.
void CRC32Update(uint32_t& value, const uint8_t* first, const uint8_t* last);
// Same over the low byte of each 16-bit unit: ASCII-only UTF-16 hashes like its 8-bit form.
void CRC32UpdateLowBytes(uint32_t& value, const uint16_t* first, const uint16_t* last);
// The standard CRC-32 of a byte block.
uint32_t ComputeCRC32(const void* data, size_t length);
// The process-wide table; built on first use (or by InitializeCRC32Table) and read-only afterwards.
const uint32_t* GetCRC32Table();
void InitializeCRC32Table();
// Adds the start-up record (order -1) that builds the CRC table.
void RegisterCRC32StaticInit();

// 32-bit FNV-1a over a zero-terminated name, or over `length` bytes.
inline uint32_t ComputeFNV1aHash(const char* text)
{
    uint32_t h = 0x811C9DC5u;
    for (; *text != 0; ++text)
    {
        h ^= static_cast<uint8_t>(*text);
        h *= 16777619u;
    }
    return h;
}

inline uint32_t ComputeFNV1aHash(const void* data, size_t length)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint32_t h = 0x811C9DC5u;
    for (size_t i = 0; i < length; ++i)
    {
        h ^= p[i];
        h *= 16777619u;
    }
    return h;
}

// Robert Jenkins' 32-bit integer hash (instance IDs, persistent type IDs).
inline uint32_t ComputeIntHash(uint32_t a)
{
    a = (a + 0x7ED55D16u) + (a << 12);
    a = (a ^ 0xC761C23Cu) ^ (a >> 19);
    a = (a + 0x165667B1u) + (a << 5);
    a = (a + 0xD3A2646Cu) ^ (a << 9);
    a = (a + 0xFD7046C5u) + (a << 3);
    a = (a ^ 0xB55A4F09u) ^ (a >> 16);
    return a;
}

// Low 32 bits of the pointer times 0x106689D45497FDB5.
inline uint32_t ComputePointerHash(const void* p)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p) * 0x106689D45497FDB5ull);
}
