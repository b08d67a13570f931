#include "Runtime/GfxDevice/GfxDevice.h"

#include <atomic>
#include <cstring>
#include <deque>
#include <mutex>

#include "Runtime/Allocator/MemoryMacros.h"
#include <chrono>

namespace
{
GfxDevice* g_GfxDevice = nullptr;
GfxDevice* g_RealGfxDevice = nullptr;
ThreadId g_RealDeviceThread{};
GfxThreadingMode g_ThreadingMode = GfxThreadingMode::Direct;

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Texture identifiers: base 11 plus an index; released indices wait until more than 1024 of them are
// queued, so a stale identifier is not reused while something may still name it.
struct TextureIDGenerator
{
    static constexpr uint32_t kBase = 11;
    static constexpr size_t kReuseThreshold = 1024;
    std::mutex lock;
    std::deque<uint32_t> released;
    uint32_t next = 0;
};

TextureIDGenerator& GetTextureIDGenerator()
{
    static TextureIDGenerator generator;
    return generator;
}

std::atomic<uint32_t> g_ResourceIDCounter{0};

double MonotonicSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
} // namespace

GfxDevice::GfxDevice(MemLabelId label)
    : m_Label(label), m_Callbacks(label), m_OwnedTextureIDs(label)
{
    std::memcpy(m_ViewMatrix, kIdentity, sizeof m_ViewMatrix);
}

GfxDevice::~GfxDevice()
{
    for (uint32_t id : m_OwnedTextureIDs)
        FreeTextureID(id);
    m_OwnedTextureIDs.clear();
}

void GfxDevice::InvalidateState()
{
    m_UserBackface = false;
    m_ForceCullMode = -1;
    m_StateChanged = true;
}

void GfxDevice::Clear(uint32_t clearFlags, const float color[4], float depth, uint32_t stencil)
{
    (void)clearFlags;
    (void)color;
    (void)depth;
    (void)stencil;
}

void GfxDevice::SetViewMatrix(const float matrix[16])
{
    std::memcpy(m_ViewMatrix, matrix, sizeof m_ViewMatrix);
    m_StateChanged = true;
}

void GfxDevice::SetBackBufferActive()
{
    m_ActiveMipLevel = 0;
    m_ActiveCubeFace = -1;
    m_ActiveDepthSlice = 0;
}

void GfxDevice::BeginFrameStats()
{
    m_Stats.statsStartTime = MonotonicSeconds();
    m_Stats.timing = true;
}

void GfxDevice::EndFrameStats()
{
    if (!m_Stats.timing)
        return;
    m_Stats.timing = false;
    m_Stats.accumulatedTime += MonotonicSeconds() - m_Stats.statsStartTime;
}

void GfxDevice::ExecuteRegisteredDeviceCallbacks()
{
    for (GfxDeviceCallback callback : m_Callbacks)
    {
        callback(this, 0);
        callback(this, 1);
    }
}

uint32_t GfxDevice::CreateDeviceOwnedTextureID()
{
    uint32_t id = CreateTextureID();
    m_OwnedTextureIDs.push_back(id);
    return id;
}

// ---- registry ----

GfxDevice& GetGfxDevice()
{
    return *g_GfxDevice;
}

GfxDevice* GetGfxDevicePtr()
{
    return g_GfxDevice;
}

bool IsGfxDevice()
{
    return g_GfxDevice != nullptr;
}

void SetGfxDevice(GfxDevice* device)
{
    g_GfxDevice = device;
}

GfxDevice& GetRealGfxDevice()
{
    return *g_RealGfxDevice;
}

GfxDevice* GetRealGfxDevicePtr()
{
    return g_RealGfxDevice;
}

void SetRealGfxDevice(GfxDevice* device)
{
    g_RealGfxDevice = device;
}

void DestroyGfxDevice()
{
    if (g_GfxDevice == nullptr)
        return;
    GfxDevice* device = g_GfxDevice;
    g_GfxDevice = nullptr;
    // Without a client in front, the current device is the real one: destroy it once.
    if (g_RealGfxDevice == device)
        g_RealGfxDevice = nullptr;
    VIVOV_DELETE(device, kMemGfxDevice);
}

void DestroyRealGfxDevice()
{
    if (g_RealGfxDevice == nullptr)
        return;
    GfxDevice* device = g_RealGfxDevice;
    g_RealGfxDevice = nullptr;
    if (g_GfxDevice == device)
        g_GfxDevice = nullptr;
    VIVOV_DELETE(device, kMemGfxDevice);
}

void SetRealGfxDeviceThreadOwnership(ThreadId thread)
{
    g_RealDeviceThread = thread;
    if (g_RealGfxDevice != nullptr)
        g_RealGfxDevice->SetDeviceThread(thread);
}

bool IsRealGfxDeviceThreadOwner()
{
    return CurrentThread::GetID() == g_RealDeviceThread;
}

void SetGfxThreadingModeValue(GfxThreadingMode mode)
{
    g_ThreadingMode = mode;
}

GfxThreadingMode GetGfxThreadingMode()
{
    return g_ThreadingMode;
}

void RegisterDeviceCallback(GfxDevice* device, GfxDeviceCallback callback)
{
    if (device != nullptr && callback != nullptr)
        device->RegisterCallback(callback);
}

// ---- identifiers ----

uint32_t CreateTextureID()
{
    TextureIDGenerator& g = GetTextureIDGenerator();
    std::lock_guard<std::mutex> guard(g.lock);
    uint32_t index;
    if (g.released.size() > TextureIDGenerator::kReuseThreshold)
    {
        index = g.released.front();
        g.released.pop_front();
    }
    else
    {
        index = g.next++;
    }
    return TextureIDGenerator::kBase + index;
}

void FreeTextureID(uint32_t id)
{
    if (id == 0 || id < TextureIDGenerator::kBase)
        return;
    TextureIDGenerator& g = GetTextureIDGenerator();
    std::lock_guard<std::mutex> guard(g.lock);
    g.released.push_back(id - TextureIDGenerator::kBase);
}

uint32_t NextResourceID()
{
    return g_ResourceIDCounter.fetch_add(1, std::memory_order_seq_cst) + 1;
}

// ---- helpers ----

GfxRectInt FitRectPreservingAspect(int32_t sw, int32_t sh, int32_t tw, int32_t th)
{
    if (sw == 0 || sh == 0)
        return GfxRectInt{0, 0, 0, 0};
    int64_t lhs = static_cast<int64_t>(sw) * th;
    int64_t rhs = static_cast<int64_t>(sh) * tw;
    if (lhs < rhs)
    {
        int32_t width = static_cast<int32_t>(lhs / sh);
        return GfxRectInt{(tw - width) / 2, 0, width, th};
    }
    int32_t height = static_cast<int32_t>(rhs / sw);
    return GfxRectInt{0, (th - height) / 2, tw, height};
}

int GetShaderModelFromRequirements(uint32_t bits)
{
    static const int kModels[8] = {20, 25, 30, 35, 40, 45, 46, 50};
    auto all = [bits](uint32_t mask) { return (bits & mask) == mask; };
    auto any = [bits](uint32_t mask) { return (bits & mask) != 0; };

    int level = (bits & 1u) != 0 ? 0 : -1;
    if (all(0x21))
        level = 1;
    if (all(0xe3))
        level = 2;
    if (all(0xfeb))
        level = 3;
    if (all(0x1feb))
        level = 4;
    if (all(0x13dfeb))
        level = 7;
    if (level <= 3 && all(0x10cfeb))
        level = 5;
    if (level <= 6 && all(0x131feb))
        level = 6;
    if (level <= 6)
    {
        if (all(0x4000 | 0x20000))
        {
            level = 7;
        }
        else
        {
            if (level < 2 && any(0x8))
                level = 2;
            if (level < 3 && any(0xc00))
                level = 3;
            if (level < 4 && any(0x1000))
                level = 4;
            if (level < 5 && any(0x4000 | 0x100000))
                level = 5;
            if (level < 6 && any(0x20000))
                level = 6;
            if (level < 7 && any(0x40000))
                level = 7;
        }
    }
    if (level < 0)
        level = 2;
    return kModels[level];
}
