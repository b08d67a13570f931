#pragma once
// The one interface through which the engine talks to the graphics hardware. The base class holds
// the state every device shares and gives every operation a body, so that a back end implements only
// what its API needs. Operations whose body belongs to a back end (clearing, presenting, frame
// brackets) get neutral bodies here: an instance of the base is a working device that draws nothing,
// which is what runs without graphics hardware.

#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Utilities/dynamic_array.h"

// Renderer type codes.
enum GfxDeviceRenderer : uint32_t
{
    kGfxRendererNull = 4,
    kGfxRendererOpenGLES20 = 8,
    kGfxRendererOpenGLES3x = 11,
    kGfxRendererMetal = 16,
    kGfxRendererOpenGLCore = 17,
};

enum class GfxThreadingMode : int32_t
{
    Direct = 0,
    SingleThreaded = 1,
    MultiThreaded = 2,
    ClientWorkerJobs = 3,
    ClientWorkerNativeJobs = 4,
    DirectNativeJobs = 5,
};

// Graphics-jobs synchronisation points.
enum GfxJobsSyncPoint : int32_t
{
    kGfxJobsSyncEndOfFrame = 0,
    kGfxJobsSyncAfterScriptUpdate = 1,
    kGfxJobsSyncAfterScriptLateUpdate = 2,
    kGfxJobsSyncWaitForPresent = 3,
};

struct GfxDeviceStats
{
    int32_t drawCalls = 0;
    int32_t batches = 0;
    int32_t triangles = 0;
    int32_t vertices = 0;
    double statsStartTime = 0.0;
    double accumulatedTime = 0.0;
    bool timing = false;

    void Reset() { *this = GfxDeviceStats(); }
};

class GfxDevice;
// A function of (device, phase) registered with a device.
typedef void (*GfxDeviceCallback)(GfxDevice* device, int phase);

class GfxDevice
{
public:
    explicit GfxDevice(MemLabelId label);
    virtual ~GfxDevice();
    GfxDevice(const GfxDevice&) = delete;
    GfxDevice& operator=(const GfxDevice&) = delete;

    // ---- state ----
    virtual void InvalidateState();
    virtual void BeforePluginRender() { InvalidateState(); }
    virtual void AfterPluginRender() { InvalidateState(); }
    virtual int GetContextLevel() const { return 0; }
    virtual void SetMaxBufferedFrames(int frames) { m_MaxBufferedFrames = static_cast<uint32_t>(frames); }
    // Bit 0 colour, bit 1 depth, bit 2 stencil.
    virtual void Clear(uint32_t clearFlags, const float color[4], float depth, uint32_t stencil);
    virtual void BlendBarrier() {}
    virtual int GetParallelRenderJobCount(int itemCount) const { (void)itemCount; return 1; }
    virtual int GetMinItemsPerRenderJob() const { return 128; }
    virtual void SetStencilRefBits(uint32_t bits) { m_StencilRefBits = bits; }
    virtual void SetSRGBWrite(bool enable) { m_SRGBWrite = enable; m_StateChanged = true; }
    virtual bool GetSRGBWrite() const { return m_SRGBWrite; }
    virtual void SetUserBackfaceMode(bool enable) { m_UserBackface = enable; m_StateChanged = true; }
    virtual void SetForceCullMode(int mode) { m_ForceCullMode = mode; m_StateChanged = true; }
    virtual void SetWireframe(bool enable) { m_Wireframe = enable; }
    virtual bool GetWireframe() const { return m_Wireframe; }
    // Column-major 4x4 matrices.
    virtual void SetViewMatrix(const float matrix[16]);
    virtual const float* GetViewMatrix() const { return m_ViewMatrix; }
    virtual void SetStereoActiveEye(int eye) { m_StereoActiveEye = eye; }
    virtual int GetStereoActiveEye() const { return m_StereoActiveEye; }

    // ---- frame ----
    // False: the player presents before the next update; true: right after drawing.
    virtual bool ShouldPresentAfterDraw() const { return false; }
    virtual void SetupFrame() {}
    virtual void BeginFrame() { m_InsideFrame = true; }
    virtual void EndFrame() { m_InsideFrame = false; }
    virtual void PresentFrame() { ++m_PresentCount; }
    // The player passes -1.
    virtual void PresentFrameIndexed(int index) { (void)index; PresentFrame(); }
    // False while the native device is lost; HandleInvalidState tries to recover it.
    virtual bool IsValidState() { return true; }
    virtual bool HandleInvalidState() { return true; }
    virtual void ResetDynamicResources() {}
    virtual void FinishRendering() {}
    virtual void Flush() {}
    // The back buffer becomes the active render target (mip 0, no face, no slice).
    virtual void SetBackBufferActive();
    // Forgets the render-target setup; the back buffer is active again.
    virtual void ResetRenderTargetState() { SetBackBufferActive(); }

    // ---- statistics ----
    virtual void ResetFrameStats() { m_Stats.Reset(); }
    virtual void BeginFrameStats();
    virtual void EndFrameStats();
    virtual void SaveFrameStats() { m_SavedStats = m_Stats; }
    virtual void RestoreFrameStats() { m_Stats = m_SavedStats; }
    virtual void SynchronizeStats() {}

    // ---- threads and jobs ----
    // Called on the real device whenever the owning thread changes.
    virtual void SetDeviceThread(ThreadId thread) { (void)thread; }
    virtual int32_t GetGraphicsJobsSyncPoint() const { return kGfxJobsSyncEndOfFrame; }
    // Waits for the graphics jobs of a synchronisation point.
    virtual void SyncGraphicsJobs(int32_t syncPoint) { (void)syncPoint; }
    // Completes the fences of this frame's geometry jobs.
    virtual void WaitOnAllGeometryJobs() {}
    virtual void EndGeometryJobFrame() {}
    virtual uint64_t InsertCPUFence() { return 0; }
    virtual bool IsCPUFencePassed(uint64_t fence) const { (void)fence; return true; }
    virtual void WaitOnCPUFence(uint64_t fence) { (void)fence; }
    // For every callback registered with the device: callback(device, 0), then callback(device, 1).
    virtual void ExecuteRegisteredDeviceCallbacks();
    // Called with false on the creating thread and with true at the start of the render thread.
    virtual void OnDeviceCreated(bool onWorkerThread) { (void)onWorkerThread; }

    // ---- reserved hooks (nothing calls or overrides them) ----
    virtual void ReservedHookA() {}
    virtual void ReservedHookB() {}
    virtual void ReservedHookC() {}
    virtual void ReservedHookD() {}
    virtual int ReservedQueryA() { return 0; }
    virtual void ReservedHookE() {}
    virtual void ReservedHookF() {}
    virtual void ReservedHookG() {}
    virtual int ReservedQueryB() { return 0; }

    // ---- plain accessors ----
    uint32_t GetRenderer() const { return m_Renderer; }
    void SetRenderer(uint32_t renderer) { m_Renderer = renderer; }
    bool IsThreaded() const { return m_Threaded; }
    bool IsInsideFrame() const { return m_InsideFrame; }
    uint32_t GetMaxBufferedFrames() const { return m_MaxBufferedFrames; }
    uint32_t GetStencilRefBits() const { return m_StencilRefBits; }
    int32_t GetJobsSyncPoint() const { return m_JobsSyncPoint; }
    void SetJobsSyncPoint(int32_t point) { m_JobsSyncPoint = point; }
    int32_t GetActiveMipLevel() const { return m_ActiveMipLevel; }
    int32_t GetActiveCubeFace() const { return m_ActiveCubeFace; }
    int32_t GetActiveDepthSlice() const { return m_ActiveDepthSlice; }
    bool IsStateChanged() const { return m_StateChanged; }
    int GetForceCullMode() const { return m_ForceCullMode; }
    bool GetUserBackfaceMode() const { return m_UserBackface; }
    const GfxDeviceStats& GetFrameStats() const { return m_Stats; }
    GfxDeviceStats& GetFrameStatsForWriting() { return m_Stats; }
    // How many frames this device has presented.
    uint32_t GetPresentCount() const { return m_PresentCount; }
    MemLabelId GetMemoryLabel() const { return m_Label; }
    void RegisterCallback(GfxDeviceCallback callback) { m_Callbacks.push_back(callback); }
    // Texture identifiers this device made for itself; freed with it.
    uint32_t CreateDeviceOwnedTextureID();

protected:
    uint32_t m_Renderer = kGfxRendererNull;
    bool m_Threaded = false;

private:
    MemLabelId m_Label;
    float m_ViewMatrix[16];
    bool m_InsideFrame = false;
    int32_t m_ActiveMipLevel = -1;
    int32_t m_ActiveCubeFace = 0;
    int32_t m_ActiveDepthSlice = 0;
    uint32_t m_StereoEyeMask = 3;
    int m_StereoActiveEye = 0;
    bool m_InvertProjection = false;
    bool m_UserBackface = false;
    int m_ForceCullMode = -1;
    bool m_StateChanged = true;
    bool m_SRGBWrite = false;
    bool m_Wireframe = false;
    uint32_t m_StencilRefBits = 0;
    uint32_t m_MaxBufferedFrames = 1;
    int32_t m_JobsSyncPoint = kGfxJobsSyncEndOfFrame;
    uint32_t m_PresentCount = 0;
    GfxDeviceStats m_Stats;
    GfxDeviceStats m_SavedStats;
    dynamic_array<GfxDeviceCallback> m_Callbacks;
    dynamic_array<uint32_t> m_OwnedTextureIDs;
};

// ---- the device registry ----
// The current device (the render-thread client when threading is on), or null.
GfxDevice& GetGfxDevice();
GfxDevice* GetGfxDevicePtr();
bool IsGfxDevice();
void SetGfxDevice(GfxDevice* device);
// The back end doing the work (the same object as the current device without threading).
GfxDevice& GetRealGfxDevice();
GfxDevice* GetRealGfxDevicePtr();
void SetRealGfxDevice(GfxDevice* device);
// Destroys the current device (and the real one when they are the same object).
void DestroyGfxDevice();
void DestroyRealGfxDevice();
void SetRealGfxDeviceThreadOwnership(ThreadId thread);
bool IsRealGfxDeviceThreadOwner();
void SetGfxThreadingModeValue(GfxThreadingMode mode);
GfxThreadingMode GetGfxThreadingMode();
void RegisterDeviceCallback(GfxDevice* device, GfxDeviceCallback callback);

// ---- texture and resource identifiers ----
// The first identifier is 11; a released one is handed out again only after 1024 further releases.
uint32_t CreateTextureID();
void FreeTextureID(uint32_t id);
// 1, 2, 3, ... (atomic).
uint32_t NextResourceID();

// ---- helpers defined with the device ----
struct GfxRectInt
{
    int32_t x, y, width, height;
};
GfxRectInt FitRectPreservingAspect(int32_t sourceWidth, int32_t sourceHeight, int32_t targetWidth, int32_t targetHeight);
// Shader model times ten (20 ... 50) for a set of requirement bits.
int GetShaderModelFromRequirements(uint32_t requirements);
// 393216: the largest index total of one static-batch draw.
inline constexpr uint32_t GetMaxStaticBatchIndexCount() { return 0x60000; }
