#pragma once
// Random number state: the xorshift128 generator, its seeding rule, the four-stream variant used
// by particle systems, and a source of 128 random bits.
//
// None of this is suitable for security purposes: when the system random device is unavailable
// GenerateRandom128 falls back to hashing clock, process and counter values, which are predictable.

#include <cstdint>

struct RandomState
{
    uint32_t x = 0, y = 0, z = 0, w = 0;

    // x = seed, then each word = previous · 1812433253 + 1 (mod 2^32).
    void InitState(uint32_t seed);
    // One xorshift128 step; returns the new w.
    uint32_t NextUInt32();
    // (NextUInt32 & 0x7FFFFF) · (1/8388607): both 0 and 1 can come out.
    float NextFloat01();
};

// r·a + (1 - r)·b with one fresh draw r.
float RandomBetween(RandomState& state, float a, float b);

// Four generator streams, one column each: x[4], y[4], z[4], w[4].
struct RandomState4
{
    uint32_t x[4] = {}, y[4] = {}, z[4] = {}, w[4] = {};

    // Stream i is seeded like RandomState::InitState with seed + 367·i.
    void InitState(uint32_t seed);
};

// Fills `out` with 128 random bits from the system random device, or, when that cannot be read,
// with a hash of the time, clocks, a process-wide counter, the process id and the device's vendor
// identifier.
void GenerateRandom128(uint8_t out[16]);

// The process-wide state behind the scripting Random functions; null before start-up and after
// clean-up. Create/Destroy are start-up and clean-up callbacks (RegisterRandomStaticInitializers).
RandomState* GetGlobalRandomState();
void CreateGlobalRandomState();
void DestroyGlobalRandomState();
void RegisterRandomStaticInitializers();

// The platform's vendor identifier (null when it has none). The host layer installs a provider;
// without one the identifier is absent.
typedef const char* (*VendorIdentifierProvider)();
void SetVendorIdentifierProvider(VendorIdentifierProvider provider);

namespace math_detail
{
// The fallback of GenerateRandom128, exposed for tests.
void GenerateRandom128FromClock(uint8_t out[16]);
}
