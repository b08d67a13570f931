#pragma once
// The render thread's end of the command stream: it owns the real device, reads the commands the
// client wrote and replays each on the real device, in order. It answers the calls the main thread
// waits for (results, CPU fences, presents, device ownership) and keeps the render thread's share
// of the frame statistics. The same interpreter replays recorded display lists, on the render
// thread or, without one, on the calling thread.

#include <cstdint>
#include <deque>
#include <mutex>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceStats.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"
#include "Runtime/Utilities/dynamic_array.h"

// A GPU program the main thread asks the render thread to create; the requester waits on the
// semaphore and then reads the result.
struct GpuProgramRequest
{
    ShaderType type = kShaderVertex;
    const ShaderProgramSource* source = nullptr;
    GpuProgramStatus* status = nullptr;
    GpuProgram** result = nullptr;
    Semaphore done;
};

class GfxDeviceWorker
{
public:
    enum Event
    {
        kEventPresent = 0,
        kEventCPUFence = 2,
        kEventCount = 3,
    };

    explicit GfxDeviceWorker(ThreadedStreamBuffer* mainStream);
    virtual ~GfxDeviceWorker();
    GfxDeviceWorker(const GfxDeviceWorker&) = delete;
    GfxDeviceWorker& operator=(const GfxDeviceWorker&) = delete;

    // Replays commands until one ends the stream; false at once on a null stream.
    virtual bool RunCommands(ThreadedStreamBuffer& stream);
    // Logs "Gfx command not handled: %d (Last command: %d)"; the next 4 bytes are read as a command.
    virtual void ReportUnhandledCommand(int32_t code, ThreadedStreamBuffer& stream);
    virtual int GetThreadProcessorMask() const { return -1; }
    virtual int GetThreadPriority() const { return 5; }

    // The worker owns the device from now on and destroys it with itself.
    void SetRealDevice(GfxDevice* device) { m_Device = device; }
    GfxDevice* GetRealDevice() const { return m_Device; }
    GfxDevice& Device() { return *m_Device; }

    // Main thread: hands the device's context to a new render thread "VivovGfxDeviceWorker".
    void StartGfxWorkerThread();
    // Main thread: joins the render thread (after quit) and becomes the device thread again.
    void StopThread();
    bool IsThreadRunning() const { return m_Thread != nullptr; }

    // Waits for one synchronous command (or quit) to have run.
    void WaitForSignal() { m_CommandDone.WaitForSignal(); }
    void SignalCommandDone() { m_CommandDone.Signal(); }
    void WaitForEvent(int index) { m_Events[index].WaitForSignal(); }
    void SignalEvent(int index)
    {
        __atomic_add_fetch(&m_EventSignals[index], 1u, __ATOMIC_RELAXED);
        m_Events[index].Signal();
    }
    uint32_t GetEventSignalCount(int index) const { return __atomic_load_n(&m_EventSignals[index], __ATOMIC_RELAXED); }
    // Fence numbers compare by signed 32-bit difference, so the counter may wrap.
    bool HasCPUFencePassed(int32_t fence) const;
    void WaitOnCPUFence(int32_t fence);
    int32_t GetCPUFenceCounter() const { return __atomic_load_n(&m_CPUFenceCounter, __ATOMIC_ACQUIRE); }
    // Render thread: passes one more fence (never landing on 0) and signals the fence event.
    void PassCPUFence();
    // Starts the fence count elsewhere (fence numbers wrap; tests look at the wrap).
    void SetCPUFenceCounter(int32_t value) { __atomic_store_n(&m_CPUFenceCounter, value, __ATOMIC_RELEASE); }
    int32_t GetPresentedFrame() const { return __atomic_load_n(&m_PresentedFrame, __ATOMIC_ACQUIRE); }
    void SetPresentedFrame(int32_t frame) { __atomic_store_n(&m_PresentedFrame, frame, __ATOMIC_RELEASE); }
    bool OwnsDevice() const { return m_OwnsDevice; }
    void SetOwnsDevice(bool owns) { m_OwnsDevice = owns; }

    void GetFrameStats(GfxDeviceStats& out);
    void PublishFrameStats();

    // Requests of CreateGpuProgram, serviced by command 10205.
    void PushGpuProgramRequest(GpuProgramRequest* request);
    void ServiceGpuProgramRequests();

    // ---- replay ----
    // Reads and runs exactly one command; true when the stream (or the worker) has ended.
    bool RunGfxCommand(ThreadedStreamBuffer& stream);
    // Replays a recorded list (ending with 10137) over a temporary read-only stream.
    void RunDisplayListCommands(const void* bytes, uint32_t size);
    // The `length` bytes of a data block (see the data-block rule).
    const void* ReadDataBlock(ThreadedStreamBuffer& stream, uint32_t length, bool byPointer);
    void FinishDataBlock(ThreadedStreamBuffer& stream);
    ThreadedStreamBuffer* GetCurrentStream() const { return m_CurrentStream; }
    int32_t GetLastCommand() const { return m_LastCommand; }
    // How often each code ran (index code - 10001); for tests and diagnostics.
    uint32_t GetExecutedCount(int32_t code) const;

    // Render-thread idle time between BeginFrameStats and EndFrameStats, in host ticks.
    static void FrameIdleTimer(int sleeping);
    static uint64_t GetIdleTicks();
    static void ResetIdleTicks();

private:
    static void* WorkerThreadMain(void* userData);

    dynamic_array<uint8_t> m_Scratch;
    Semaphore m_Events[kEventCount];
    Semaphore m_CommandDone;
    std::mutex m_StatsMutex;
    GfxDeviceStats m_SharedStats;
    int32_t m_LastCommand = 0;
    GfxDevice* m_Device = nullptr;
    Thread* m_Thread = nullptr;
    ThreadedStreamBuffer* m_MainStream = nullptr;
    ThreadedStreamBuffer* m_CurrentStream = nullptr;
    int32_t m_CPUFenceCounter = 0;
    int32_t m_PresentedFrame = 0;
    bool m_OwnsDevice = true;
    std::mutex m_RequestMutex;
    std::deque<GpuProgramRequest*> m_Requests;
    uint32_t m_Executed[215] = {};
    uint32_t m_EventSignals[kEventCount] = {};
};

// The worker of the calling thread (the render thread, or the thread that made the worker).
GfxDeviceWorker* GetCurrentGfxDeviceWorker();
