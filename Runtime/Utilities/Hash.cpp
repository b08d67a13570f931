// CityHash64 v1.1, SpookyHash V2 and CRC-32, written from the published algorithms.
#include "Runtime/Utilities/Hash.h"

#include "Runtime/Utilities/StaticInit.h"

#include <atomic>
#include <cstring>
#include <utility>

namespace
{
// ---- CityHash64 (version 1.1) ----

constexpr uint64_t k0 = 0xc3a5c85c97cb3127ull;
constexpr uint64_t k1 = 0xb492b66fbe98f273ull;
constexpr uint64_t k2 = 0x9ae16a3b2f90404full;

inline uint64_t Fetch64(const uint8_t* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    return v; // little-endian host
}

inline uint32_t Fetch32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline uint64_t Rotate(uint64_t v, int shift)
{
    return shift == 0 ? v : ((v >> shift) | (v << (64 - shift)));
}

inline uint64_t ShiftMix(uint64_t v)
{
    return v ^ (v >> 47);
}

inline uint64_t HashLen16(uint64_t u, uint64_t v, uint64_t mul)
{
    uint64_t a = (u ^ v) * mul;
    a ^= (a >> 47);
    uint64_t b = (v ^ a) * mul;
    b ^= (b >> 47);
    b *= mul;
    return b;
}

inline uint64_t HashLen16(uint64_t u, uint64_t v)
{
    return HashLen16(u, v, 0x9ddfea08eb382d69ull);
}

uint64_t HashLen0to16(const uint8_t* s, size_t len)
{
    if (len >= 8)
    {
        uint64_t mul = k2 + len * 2;
        uint64_t a = Fetch64(s) + k2;
        uint64_t b = Fetch64(s + len - 8);
        uint64_t c = Rotate(b, 37) * mul + a;
        uint64_t d = (Rotate(a, 25) + b) * mul;
        return HashLen16(c, d, mul);
    }
    if (len >= 4)
    {
        uint64_t mul = k2 + len * 2;
        uint64_t a = Fetch32(s);
        return HashLen16(len + (a << 3), Fetch32(s + len - 4), mul);
    }
    if (len > 0)
    {
        uint8_t a = s[0];
        uint8_t b = s[len >> 1];
        uint8_t c = s[len - 1];
        uint32_t y = static_cast<uint32_t>(a) + (static_cast<uint32_t>(b) << 8);
        uint32_t z = static_cast<uint32_t>(len) + (static_cast<uint32_t>(c) << 2);
        return ShiftMix(y * k2 ^ z * k0) * k2;
    }
    return k2;
}

uint64_t HashLen17to32(const uint8_t* s, size_t len)
{
    uint64_t mul = k2 + len * 2;
    uint64_t a = Fetch64(s) * k1;
    uint64_t b = Fetch64(s + 8);
    uint64_t c = Fetch64(s + len - 8) * mul;
    uint64_t d = Fetch64(s + len - 16) * k2;
    return HashLen16(Rotate(a + b, 43) + Rotate(c, 30) + d, a + Rotate(b + k2, 18) + c, mul);
}

uint64_t HashLen33to64(const uint8_t* s, size_t len)
{
    uint64_t mul = k2 + len * 2;
    uint64_t a = Fetch64(s) * k2;
    uint64_t b = Fetch64(s + 8);
    uint64_t c = Fetch64(s + len - 24);
    uint64_t d = Fetch64(s + len - 32);
    uint64_t e = Fetch64(s + 16) * k2;
    uint64_t f = Fetch64(s + 24) * 9;
    uint64_t g = Fetch64(s + len - 8);
    uint64_t h = Fetch64(s + len - 16) * mul;
    uint64_t u = Rotate(a + g, 43) + (Rotate(b, 30) + c) * 9;
    uint64_t v = ((a + g) ^ d) + f + 1;
    uint64_t w = __builtin_bswap64((u + v) * mul) + h;
    uint64_t x = Rotate(e + f, 42) + c;
    uint64_t y = (__builtin_bswap64((v + w) * mul) + g) * mul;
    uint64_t z = e + f + c;
    a = __builtin_bswap64((x + z) * mul + y) + b;
    b = ShiftMix((z + a) * mul + d + h) * mul;
    return b + x;
}

std::pair<uint64_t, uint64_t> WeakHashLen32WithSeeds(uint64_t w, uint64_t x, uint64_t y, uint64_t z, uint64_t a, uint64_t b)
{
    a += w;
    b = Rotate(b + a + z, 21);
    uint64_t c = a;
    a += x;
    a += y;
    b += Rotate(a, 44);
    return std::make_pair(a + z, b + c);
}

std::pair<uint64_t, uint64_t> WeakHashLen32WithSeeds(const uint8_t* s, uint64_t a, uint64_t b)
{
    return WeakHashLen32WithSeeds(Fetch64(s), Fetch64(s + 8), Fetch64(s + 16), Fetch64(s + 24), a, b);
}

// ---- SpookyHash V2 ----

constexpr uint64_t kSpookyConst = 0xdeadbeefdeadbeefull;
constexpr size_t kSpookyNumVars = 12;
constexpr size_t kSpookyBlockSize = kSpookyNumVars * 8; // 96
constexpr size_t kSpookyBufSize = 2 * kSpookyBlockSize;  // 192

inline uint64_t Rot64(uint64_t x, int k)
{
    return (x << k) | (x >> (64 - k));
}

inline void SpookyMix(const uint64_t* data, uint64_t* s)
{
    // Round i: s[i] += data[i]; s[i+2] ^= s[i+10]; s[i+11] ^= s[i]; s[i] = rot(s[i]); s[i+11] += s[i+1]
    // (indices mod 12). Written out so every index is a constant.
#define SPOOKY_MIX_STEP(i, r)                      \
    s[i] += data[i];                               \
    s[((i) + 2) % 12] ^= s[((i) + 10) % 12];       \
    s[((i) + 11) % 12] ^= s[i];                    \
    s[i] = Rot64(s[i], r);                         \
    s[((i) + 11) % 12] += s[((i) + 1) % 12];
    SPOOKY_MIX_STEP(0, 11)
    SPOOKY_MIX_STEP(1, 32)
    SPOOKY_MIX_STEP(2, 43)
    SPOOKY_MIX_STEP(3, 31)
    SPOOKY_MIX_STEP(4, 17)
    SPOOKY_MIX_STEP(5, 28)
    SPOOKY_MIX_STEP(6, 39)
    SPOOKY_MIX_STEP(7, 57)
    SPOOKY_MIX_STEP(8, 55)
    SPOOKY_MIX_STEP(9, 54)
    SPOOKY_MIX_STEP(10, 22)
    SPOOKY_MIX_STEP(11, 46)
#undef SPOOKY_MIX_STEP
}

inline void SpookyEndPartial(uint64_t* h)
{
    static const int kRot[12] = {44, 15, 34, 21, 38, 33, 10, 13, 38, 53, 42, 54};
    for (int i = 0; i < 12; ++i)
    {
        h[(i + 11) % 12] += h[(i + 1) % 12];
        h[(i + 2) % 12] ^= h[(i + 11) % 12];
        h[(i + 1) % 12] = Rot64(h[(i + 1) % 12], kRot[i]);
    }
}

inline void SpookyEnd(const uint64_t* data, uint64_t* h)
{
    for (size_t i = 0; i < kSpookyNumVars; ++i)
        h[i] += data[i];
    SpookyEndPartial(h);
    SpookyEndPartial(h);
    SpookyEndPartial(h);
}

inline void SpookyShortMix(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3)
{
    h2 = Rot64(h2, 50); h2 += h3; h0 ^= h2;
    h3 = Rot64(h3, 52); h3 += h0; h1 ^= h3;
    h0 = Rot64(h0, 30); h0 += h1; h2 ^= h0;
    h1 = Rot64(h1, 41); h1 += h2; h3 ^= h1;
    h2 = Rot64(h2, 54); h2 += h3; h0 ^= h2;
    h3 = Rot64(h3, 48); h3 += h0; h1 ^= h3;
    h0 = Rot64(h0, 38); h0 += h1; h2 ^= h0;
    h1 = Rot64(h1, 37); h1 += h2; h3 ^= h1;
    h2 = Rot64(h2, 62); h2 += h3; h0 ^= h2;
    h3 = Rot64(h3, 34); h3 += h0; h1 ^= h3;
    h0 = Rot64(h0, 5); h0 += h1; h2 ^= h0;
    h1 = Rot64(h1, 36); h1 += h2; h3 ^= h1;
}

inline void SpookyShortEnd(uint64_t& h0, uint64_t& h1, uint64_t& h2, uint64_t& h3)
{
    h3 ^= h2; h2 = Rot64(h2, 15); h3 += h2;
    h0 ^= h3; h3 = Rot64(h3, 52); h0 += h3;
    h1 ^= h0; h0 = Rot64(h0, 26); h1 += h0;
    h2 ^= h1; h1 = Rot64(h1, 51); h2 += h1;
    h3 ^= h2; h2 = Rot64(h2, 28); h3 += h2;
    h0 ^= h3; h3 = Rot64(h3, 9); h0 += h3;
    h1 ^= h0; h0 = Rot64(h0, 47); h1 += h0;
    h2 ^= h1; h1 = Rot64(h1, 54); h2 += h1;
    h3 ^= h2; h2 = Rot64(h2, 32); h3 += h2;
    h0 ^= h3; h3 = Rot64(h3, 25); h0 += h3;
    h1 ^= h0; h0 = Rot64(h0, 63); h1 += h0;
}

void SpookyShort(const uint8_t* p, size_t length, uint64_t* hash1, uint64_t* hash2)
{
    size_t remainder = length % 32;
    uint64_t a = *hash1;
    uint64_t b = *hash2;
    uint64_t c = kSpookyConst;
    uint64_t d = kSpookyConst;

    if (length > 15)
    {
        const uint8_t* end = p + (length / 32) * 32;
        for (; p < end; p += 32)
        {
            c += Fetch64(p);
            d += Fetch64(p + 8);
            SpookyShortMix(a, b, c, d);
            a += Fetch64(p + 16);
            b += Fetch64(p + 24);
        }
        if (remainder >= 16)
        {
            c += Fetch64(p);
            d += Fetch64(p + 8);
            SpookyShortMix(a, b, c, d);
            p += 16;
            remainder -= 16;
        }
    }

    // The last 0-15 bytes, with the length in the top byte.
    d += static_cast<uint64_t>(length) << 56;
    switch (remainder)
    {
    case 15: d += static_cast<uint64_t>(p[14]) << 48; [[fallthrough]];
    case 14: d += static_cast<uint64_t>(p[13]) << 40; [[fallthrough]];
    case 13: d += static_cast<uint64_t>(p[12]) << 32; [[fallthrough]];
    case 12:
        d += Fetch32(p + 8);
        c += Fetch64(p);
        break;
    case 11: d += static_cast<uint64_t>(p[10]) << 16; [[fallthrough]];
    case 10: d += static_cast<uint64_t>(p[9]) << 8; [[fallthrough]];
    case 9: d += static_cast<uint64_t>(p[8]); [[fallthrough]];
    case 8:
        c += Fetch64(p);
        break;
    case 7: c += static_cast<uint64_t>(p[6]) << 48; [[fallthrough]];
    case 6: c += static_cast<uint64_t>(p[5]) << 40; [[fallthrough]];
    case 5: c += static_cast<uint64_t>(p[4]) << 32; [[fallthrough]];
    case 4:
        c += Fetch32(p);
        break;
    case 3: c += static_cast<uint64_t>(p[2]) << 16; [[fallthrough]];
    case 2: c += static_cast<uint64_t>(p[1]) << 8; [[fallthrough]];
    case 1:
        c += static_cast<uint64_t>(p[0]);
        break;
    case 0:
        c += kSpookyConst;
        d += kSpookyConst;
        break;
    }
    SpookyShortEnd(a, b, c, d);
    *hash1 = a;
    *hash2 = b;
}

// ---- CRC-32 ----

uint32_t ReverseBits32(uint32_t v)
{
    uint32_t r = 0;
    for (int i = 0; i < 32; ++i)
    {
        r = (r << 1) | (v & 1);
        v >>= 1;
    }
    return r;
}

struct CRC32Table
{
    uint32_t entries[256];
};

CRC32Table s_CRCTable;
std::atomic<bool> s_CRCTableBuilt{false};

void BuildCRC32Table(CRC32Table& table)
{
    // CRC of each byte with 0x04C11DB7, most significant bit first, stored bit-reversed at the
    // bit-reversed index: the standard reflected table of 0xEDB88320.
    for (uint32_t i = 0; i < 256; ++i)
    {
        uint32_t crc = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : (crc << 1);
        uint32_t index = ReverseBits32(i) >> 24;
        table.entries[index] = ReverseBits32(crc);
    }
}
}

uint64_t CityHash64(const void* data, size_t len)
{
    const uint8_t* s = static_cast<const uint8_t*>(data);
    if (len <= 32)
    {
        if (len <= 16)
            return HashLen0to16(s, len);
        return HashLen17to32(s, len);
    }
    if (len <= 64)
        return HashLen33to64(s, len);

    // Beyond 64 bytes: 56 bytes of state (v, w, x, y, z) mixed 64 bytes at a time.
    uint64_t x = Fetch64(s + len - 40);
    uint64_t y = Fetch64(s + len - 16) + Fetch64(s + len - 56);
    uint64_t z = HashLen16(Fetch64(s + len - 48) + len, Fetch64(s + len - 24));
    std::pair<uint64_t, uint64_t> v = WeakHashLen32WithSeeds(s + len - 64, len, z);
    std::pair<uint64_t, uint64_t> w = WeakHashLen32WithSeeds(s + len - 32, y + k1, x);
    x = x * k1 + Fetch64(s);

    len = (len - 1) & ~static_cast<size_t>(63);
    do
    {
        x = Rotate(x + y + v.first + Fetch64(s + 8), 37) * k1;
        y = Rotate(y + v.second + Fetch64(s + 48), 42) * k1;
        x ^= w.second;
        y += v.first + Fetch64(s + 40);
        z = Rotate(z + w.first, 33) * k1;
        v = WeakHashLen32WithSeeds(s, v.second * k1, x + w.first);
        w = WeakHashLen32WithSeeds(s + 32, z + w.second, y + Fetch64(s + 16));
        std::swap(z, x);
        s += 64;
        len -= 64;
    } while (len != 0);
    return HashLen16(HashLen16(v.first, w.first) + ShiftMix(y) * k1 + z, HashLen16(v.second, w.second) + x);
}

void SpookyHash128(const void* data, size_t length, uint64_t* hash1, uint64_t* hash2)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    if (length < kSpookyBufSize)
    {
        SpookyShort(p, length, hash1, hash2);
        return;
    }

    uint64_t h[12];
    h[0] = h[3] = h[6] = h[9] = *hash1;
    h[1] = h[4] = h[7] = h[10] = *hash2;
    h[2] = h[5] = h[8] = h[11] = kSpookyConst;

    uint64_t block[kSpookyNumVars];
    size_t whole = (length / kSpookyBlockSize) * kSpookyBlockSize;
    for (size_t at = 0; at < whole; at += kSpookyBlockSize)
    {
        std::memcpy(block, p + at, kSpookyBlockSize);
        SpookyMix(block, h);
    }

    // The last partial block, zero-padded, with its length in the final byte.
    size_t remainder = length - whole;
    uint8_t last[kSpookyBlockSize];
    std::memcpy(last, p + whole, remainder);
    std::memset(last + remainder, 0, kSpookyBlockSize - remainder);
    last[kSpookyBlockSize - 1] = static_cast<uint8_t>(remainder);
    std::memcpy(block, last, kSpookyBlockSize);
    SpookyEnd(block, h);
    *hash1 = h[0];
    *hash2 = h[1];
}

Hash128 ComputeHash128(const void* data, size_t length)
{
    Hash128 r;
    SpookyHash128(data, length, &r.u64[0], &r.u64[1]);
    return r;
}

void InitializeCRC32Table()
{
    if (s_CRCTableBuilt.load(std::memory_order_acquire))
        return;
    // Building twice from two threads writes the same values; the flag publishes the table.
    CRC32Table table;
    BuildCRC32Table(table);
    std::memcpy(s_CRCTable.entries, table.entries, sizeof(table.entries));
    s_CRCTableBuilt.store(true, std::memory_order_release);
}

const uint32_t* GetCRC32Table()
{
    InitializeCRC32Table();
    return s_CRCTable.entries;
}

void CRC32Update(uint32_t& value, const uint8_t* first, const uint8_t* last)
{
    const uint32_t* table = GetCRC32Table();
    uint32_t v = value;
    for (; first != last; ++first)
        v = (v >> 8) ^ table[(v ^ *first) & 0xFF];
    value = v;
}

void CRC32UpdateLowBytes(uint32_t& value, const uint16_t* first, const uint16_t* last)
{
    const uint32_t* table = GetCRC32Table();
    uint32_t v = value;
    for (; first != last; ++first)
        v = (v >> 8) ^ table[(v ^ (*first & 0xFF)) & 0xFF];
    value = v;
}

uint32_t ComputeCRC32(const void* data, size_t length)
{
    uint32_t v = 0xFFFFFFFFu;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    CRC32Update(v, p, p + length);
    return ~v;
}

void RegisterCRC32StaticInit()
{
    static StaticInitRecord s_Record;
    StaticInitCallbacks::Add(&s_Record, [](void*) { InitializeCRC32Table(); }, nullptr, -1, nullptr);
}
