// Random state seeding and the 128-bit random source.

#include "Runtime/Math/Random.h"

#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Utilities/Hash.h"
#include "Runtime/Utilities/StaticInit.h"

namespace
{
const uint32_t kSeedMultiplier = 1812433253u;
const char kEngineBuildString[] = "9.4.30f1_5e1f0b7c9a24";

std::atomic<int32_t> s_Random128Counter{0};
std::atomic<VendorIdentifierProvider> s_VendorProvider{nullptr};
RandomState* s_GlobalRandomState = nullptr;

uint64_t FoldHash(const void* data, size_t length)
{
    uint64_t h1 = 0, h2 = 0;
    SpookyHash128(data, length, &h1, &h2);
    return h1 ^ h2;
}

void PutLE64(uint8_t* dst, uint64_t v)
{
    for (int i = 0; i < 8; ++i)
        dst[i] = (uint8_t)(v >> (8 * i));
}

bool ReadRandomDevice(uint8_t out[16])
{
    int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fd = open("/dev/random", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const ssize_t got = read(fd, out, 16);
    close(fd);
    return got == 16;
}
} // namespace

void RandomState::InitState(uint32_t seed)
{
    x = seed;
    y = x * kSeedMultiplier + 1;
    z = y * kSeedMultiplier + 1;
    w = z * kSeedMultiplier + 1;
}

uint32_t RandomState::NextUInt32()
{
    const uint32_t t = x ^ (x << 11);
    x = y;
    y = z;
    z = w;
    w = w ^ (w >> 19) ^ t ^ (t >> 8);
    return w;
}

float RandomState::NextFloat01()
{
    uint32_t bits = 0x34000001u; // the float nearest to 1/8388607
    float scale;
    std::memcpy(&scale, &bits, sizeof(scale));
    return (float)(NextUInt32() & 0x7FFFFFu) * scale;
}

float RandomBetween(RandomState& state, float a, float b)
{
    const float r = state.NextFloat01();
    return r * a + (1.0f - r) * b;
}

void RandomState4::InitState(uint32_t seed)
{
    for (uint32_t i = 0; i < 4; ++i)
    {
        RandomState s;
        s.InitState(seed + 367u * i);
        x[i] = s.x;
        y[i] = s.y;
        z[i] = s.z;
        w[i] = s.w;
    }
}

void SetVendorIdentifierProvider(VendorIdentifierProvider provider)
{
    s_VendorProvider.store(provider);
}

namespace math_detail
{
void GenerateRandom128FromClock(uint8_t out[16])
{
    uint8_t record[48];

    timeval tv;
    gettimeofday(&tv, nullptr);
    const uint64_t ticks = (uint64_t)tv.tv_sec * 10000000ull + (uint64_t)tv.tv_usec * 10ull + 621355968000000000ull;
    PutLE64(record + 0, ticks);

    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    PutLE64(record + 8, (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec);

    PutLE64(record + 16, FoldHash(kEngineBuildString, sizeof(kEngineBuildString) - 1));

    const int32_t counter = s_Random128Counter.fetch_add(1, std::memory_order_seq_cst) + 1;
    PutLE64(record + 24, (uint64_t)(int64_t)counter);
    PutLE64(record + 32, (uint64_t)(int64_t)getpid());

    const VendorIdentifierProvider provider = s_VendorProvider.load();
    const char* vendor = provider ? provider() : nullptr;
    if (vendor == nullptr)
        vendor = "";
    PutLE64(record + 40, FoldHash(vendor, std::strlen(vendor)));

    uint64_t h1 = 0, h2 = 0;
    SpookyHash128(record, sizeof(record), &h1, &h2);
    std::memcpy(out, &h1, 8);
    std::memcpy(out + 8, &h2, 8);
}
} // namespace math_detail

void GenerateRandom128(uint8_t out[16])
{
    if (ReadRandomDevice(out))
        return;
    math_detail::GenerateRandom128FromClock(out);
}

RandomState* GetGlobalRandomState()
{
    return s_GlobalRandomState;
}

void CreateGlobalRandomState()
{
    if (s_GlobalRandomState != nullptr)
        return;
    RandomState* state = VIVOV_NEW(RandomState, kMemUtility);
    state->InitState(0);
    uint8_t bits[16];
    GenerateRandom128(bits);
    std::memcpy(state, bits, sizeof(bits));
    s_GlobalRandomState = state;
}

void DestroyGlobalRandomState()
{
    VIVOV_DELETE(s_GlobalRandomState, kMemUtility);
    s_GlobalRandomState = nullptr;
}

void RegisterRandomStaticInitializers()
{
    static StaticInitRecord s_Record;
    if (s_Record.linked)
        return;
    StaticInitCallbacks::Add(&s_Record, [](void*) { CreateGlobalRandomState(); }, [](void*) { DestroyGlobalRandomState(); }, 0, nullptr);
}
