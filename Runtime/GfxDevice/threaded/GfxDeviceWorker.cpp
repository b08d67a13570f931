#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"

#include <cstring>
#include <tuple>
#include <type_traits>

#include "Runtime/GfxDevice/GfxDeviceCompute.h"
#include "Runtime/GfxDevice/GfxThreadableDevice.h"
#include "Runtime/GfxDevice/threaded/GfxClientRecords.h"
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/threaded/GfxWorkerCommands.h"
#include "Runtime/GfxDevice/threaded/ThreadedDisplayList.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Utilities/Word.h"

namespace
{
thread_local GfxDeviceWorker* t_Worker = nullptr;
uint64_t g_IdleTicks = 0;
thread_local double t_IdleStart = 0.0;
constexpr double kTicksPerSecond = 1e9;
} // namespace

GfxDeviceWorker* GetCurrentGfxDeviceWorker()
{
    return t_Worker;
}

GfxDeviceWorker::GfxDeviceWorker(ThreadedStreamBuffer* mainStream) : m_MainStream(mainStream), m_CurrentStream(mainStream)
{
    m_SharedStats.Clear();
    t_Worker = this;
}

GfxDeviceWorker::~GfxDeviceWorker()
{
    if (m_Thread != nullptr)
        StopThread();
    if (m_Device != nullptr)
    {
        if (GetRealGfxDevicePtr() == m_Device)
            SetRealGfxDevice(nullptr);
        VIVOV_DELETE(m_Device, kMemGfxDevice);
        m_Device = nullptr;
    }
    if (t_Worker == this)
        t_Worker = nullptr;
}

void GfxDeviceWorker::FrameIdleTimer(int sleeping)
{
    if (sleeping)
    {
        t_IdleStart = GfxStatsNow();
        return;
    }
    const double elapsed = GfxStatsNow() - t_IdleStart;
    if (elapsed > 0)
        __atomic_add_fetch(&g_IdleTicks, static_cast<uint64_t>(elapsed * kTicksPerSecond), __ATOMIC_RELAXED);
}

uint64_t GfxDeviceWorker::GetIdleTicks()
{
    return __atomic_load_n(&g_IdleTicks, __ATOMIC_RELAXED);
}

void GfxDeviceWorker::ResetIdleTicks()
{
    __atomic_store_n(&g_IdleTicks, 0, __ATOMIC_RELAXED);
}

void GfxDeviceWorker::StartGfxWorkerThread()
{
    if (m_Thread != nullptr || m_Device == nullptr)
        return;
    m_Thread = new Thread();
    m_Thread->SetName("VivovGfxDeviceWorker");
    m_Thread->SetTempAllocatorSize(0x40000);
    // The main thread lets go of the graphics context; the render thread takes it.
    m_Device->ReleaseThreadOwnership();
    if (!m_Thread->Run(&GfxDeviceWorker::WorkerThreadMain, this, 0, GetThreadProcessorMask()))
    {
        ErrorString("GfxDeviceWorker: the render thread could not be started");
        delete m_Thread;
        m_Thread = nullptr;
        m_Device->AcquireThreadOwnership();
    }
}

void* GfxDeviceWorker::WorkerThreadMain(void* userData)
{
    GfxDeviceWorker* worker = static_cast<GfxDeviceWorker*>(userData);
    GfxDevice& device = *worker->m_Device;
    device.AcquireThreadOwnership();
    SetRealGfxDeviceThreadOwnership(CurrentThread::GetID());
    device.SetDeviceThread(CurrentThread::GetID());
    t_Worker = worker;
    if (auto* threadable = dynamic_cast<GfxThreadableDevice*>(&device))
        threadable->OnDeviceCreated(true);
    worker->m_MainStream->SetReaderWaitCallback(&GfxDeviceWorker::FrameIdleTimer);
    worker->RunCommands(*worker->m_MainStream);
    t_Worker = nullptr;
    return nullptr;
}

void GfxDeviceWorker::StopThread()
{
    if (m_Thread == nullptr)
        return;
    m_Thread->WaitForExit(true);
    delete m_Thread;
    m_Thread = nullptr;
    SetRealGfxDeviceThreadOwnership(CurrentThread::GetID());
    if (m_Device != nullptr)
        m_Device->SetDeviceThread(CurrentThread::GetID());
}

bool GfxDeviceWorker::HasCPUFencePassed(int32_t fence) const
{
    const int32_t difference = static_cast<int32_t>(static_cast<uint32_t>(fence) - static_cast<uint32_t>(GetCPUFenceCounter()));
    return difference < 1;
}

void GfxDeviceWorker::WaitOnCPUFence(int32_t fence)
{
    while (!HasCPUFencePassed(fence))
        m_Events[kEventCPUFence].WaitForSignal();
}

void GfxDeviceWorker::PassCPUFence()
{
    int32_t next = static_cast<int32_t>(static_cast<uint32_t>(m_CPUFenceCounter) + 1u);
    if (next == 0)
        next = 1;
    __atomic_store_n(&m_CPUFenceCounter, next, __ATOMIC_RELEASE);
    SignalEvent(kEventCPUFence);
}

void GfxDeviceWorker::GetFrameStats(GfxDeviceStats& out)
{
    std::lock_guard<std::mutex> guard(m_StatsMutex);
    out = m_SharedStats;
}

void GfxDeviceWorker::PublishFrameStats()
{
    std::lock_guard<std::mutex> guard(m_StatsMutex);
    m_SharedStats = m_Device->GetFrameStats();
}

void GfxDeviceWorker::PushGpuProgramRequest(GpuProgramRequest* request)
{
    std::lock_guard<std::mutex> guard(m_RequestMutex);
    m_Requests.push_back(request);
}

void GfxDeviceWorker::ServiceGpuProgramRequests()
{
    for (;;)
    {
        GpuProgramRequest* request = nullptr;
        {
            std::lock_guard<std::mutex> guard(m_RequestMutex);
            if (m_Requests.empty())
                return;
            request = m_Requests.front();
            m_Requests.pop_front();
        }
        *request->result = m_Device->CreateGpuProgram(request->type, *request->source, *request->status);
        request->done.Signal();
    }
}

uint32_t GfxDeviceWorker::GetExecutedCount(int32_t code) const
{
    if (code < kGfxCommandFirst || code > kGfxCommandLast)
        return 0;
    return __atomic_load_n(&m_Executed[code - kGfxCommandFirst], __ATOMIC_RELAXED);
}

void GfxDeviceWorker::ReportUnhandledCommand(int32_t code, ThreadedStreamBuffer& stream)
{
    (void)stream;
    ErrorString(FormatString("Gfx command not handled: %d (Last command: %d)", code, m_LastCommand).c_str());
}

const void* GfxDeviceWorker::ReadDataBlock(ThreadedStreamBuffer& stream, uint32_t length, bool byPointer)
{
    if (byPointer)
    {
        const void* p = ReadItem<const void*>(stream);
        stream.ReadReleaseData();
        return p;
    }
    if (length > stream.GetMaxPieceSize())
    {
        m_Scratch.resize_uninitialized(length);
        stream.ReadChunked(m_Scratch.data(), length, false, 4, kGfxStreamPieceSize);
        return m_Scratch.data();
    }
    stream.ReadReleaseData();
    return stream.GetReadPointer(ThreadedStreamBuffer::PieceSize(length), 4);
}

void GfxDeviceWorker::FinishDataBlock(ThreadedStreamBuffer& stream)
{
    stream.ReadReleaseData();
    if (!m_Scratch.empty())
    {
        m_Scratch.clear_dealloc();
    }
}

bool GfxDeviceWorker::RunCommands(ThreadedStreamBuffer& stream)
{
    ThreadedStreamBuffer* previous = m_CurrentStream;
    m_CurrentStream = &stream;
    int count = 0;
    for (;;)
    {
        const bool ended = RunGfxCommand(stream);
        if (ended)
            break;
        if (++count == 64)
        {
            stream.ReadReleaseData();
            count = 0;
        }
    }
    m_CurrentStream = previous;
    return true;
}

void GfxDeviceWorker::RunDisplayListCommands(const void* bytes, uint32_t size)
{
    ThreadedStreamBuffer list(bytes, size);
    ThreadedStreamBuffer* previous = m_CurrentStream;
    m_CurrentStream = &list;
    while (!RunGfxCommand(list))
    {
        // A list that ends without 10137 stops at its last byte.
        if (list.GetReaderPosition() >= size)
            break;
    }
    m_CurrentStream = previous;
}

bool GfxDeviceWorker::RunGfxCommand(ThreadedStreamBuffer& stream)
{
    const void* p = stream.GetReadPointer(4, 4);
    if (p == nullptr)
        return true;
    int32_t code;
    std::memcpy(&code, p, 4);
    bool ended;
    if (code < kGfxCommandFirst || code > kGfxCommandLast)
    {
        ReportUnhandledCommand(code, stream);
        ended = false;
    }
    else
    {
        // Counted before it runs: a waiting writer may look as soon as the command signals.
        __atomic_add_fetch(&m_Executed[code - kGfxCommandFirst], 1u, __ATOMIC_RELAXED);
        ended = RunWorkerCommand(code, *this, stream);
    }
    m_LastCommand = code;
    return ended;
}
