#include "Runtime/Allocator/MemoryManager.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <unistd.h>
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/DebugAllocator.h"
#include "Runtime/Allocator/IphoneNewLabelAllocator.h"
#include "Runtime/Allocator/StackAllocator.h"
#include "Runtime/Allocator/TLSAllocator.h"
#include "Runtime/Allocator/ThreadsafeLinearAllocator.h"
#include "Runtime/Allocator/VivovDefaultAllocator.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Utilities/CommandLine.h"

// ---- label names --------------------------------------------------------------------------------

static const char* const kLabelNames[kMemLabelCount] = {
#define DO_LABEL(num, name) #name,
#include "Runtime/Allocator/MemoryLabels.def"
#undef DO_LABEL
};

const char* GetMemLabelName(MemLabelId label)
{
    if (label.identifier < 0 || label.identifier >= kMemLabelCount)
        return "Custom";
    return kLabelNames[label.identifier];
}

// ---- hooks --------------------------------------------------------------------------------------

// Reads an option of the process command line; the value keeps its first characters only
// (the allocators read one character of it).
static bool CommandLineOption(const char* name, const char** outValue)
{
    if (!HasCommandLineSwitch(name))
        return false;
    static char value[16];
    core::string v = GetFirstCommandLineValue(name);
    std::strncpy(value, v.c_str(), sizeof(value) - 1);
    value[sizeof(value) - 1] = 0;
    *outValue = v.empty() ? nullptr : value;
    return true;
}

static MemoryCommandLineOptionFunc gCommandLineHook = &CommandLineOption;
static PhysicalMemoryMBFunc gPhysicalMemoryHook = nullptr;
static MemoryConsoleFunc gConsoleHook = nullptr;

void SetMemoryCommandLineOptionHook(MemoryCommandLineOptionFunc func) { gCommandLineHook = func; }
void SetPhysicalMemoryMBHook(PhysicalMemoryMBFunc func) { gPhysicalMemoryHook = func; }
void SetMemoryConsoleHook(MemoryConsoleFunc func) { gConsoleHook = func; }

static int PhysicalMemoryMB()
{
    if (gPhysicalMemoryHook != nullptr)
        return gPhysicalMemoryHook();
    long pages = sysconf(_SC_PHYS_PAGES);
    long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0)
        return 0;
    return static_cast<int>((static_cast<uint64_t>(pages) * static_cast<uint64_t>(pageSize)) >> 20);
}

static void PrintMemoryConsole(const char* text)
{
    if (gConsoleHook != nullptr)
    {
        gConsoleHook(text);
        return;
    }
    PrintConsole("%s", text);
}

// ---- the static arena ---------------------------------------------------------------------------

// The manager and its allocators live here for the whole process and are never freed.
// Room for the manager, every allocator the manager can create and the bootstrap allocator.
static constexpr size_t kArenaSize = 96 * 1024;
alignas(64) static unsigned char gArena[kArenaSize];
static size_t gArenaCursor = 0;

static void* ArenaAllocate(size_t size)
{
    size_t at = (gArenaCursor + 63) & ~static_cast<size_t>(63);
    if (at + size > kArenaSize)
        __builtin_trap();
    gArenaCursor = at + size;
    return gArena + at;
}

template<typename T, typename... Args>
static T* ArenaNew(Args&&... args)
{
    return new (ArenaAllocate(sizeof(T))) T(static_cast<Args&&>(args)...);
}

MemoryManager& GetMemoryManager()
{
    static MemoryManager* manager = ArenaNew<MemoryManager>();
    return *manager;
}

// ---- MemoryManager ------------------------------------------------------------------------------

static inline bool IsQuiet(int options) { return (options & kAllocateOptionReturnNullIfOutOfMemory) != 0; }
static inline size_t RoundAlignment(size_t align) { return ((align - 1) | 15) + 1; }
static inline bool SizeOverflows(size_t size, size_t align) { return ((align - 1) | 15) + 65537 > ~size; }

MemoryManager::MemoryManager()
{
    m_BootstrapAllocator = ArenaNew<IphoneNewLabelAllocator>("IOS new_delete");
    m_DefaultAllocator = m_BootstrapAllocator;
    for (int i = 0; i < kMemLabelCount; ++i)
        m_Labels[i] = LabelEntry{m_BootstrapAllocator, 0};
}

void MemoryManager::AddAllocator(BaseAllocator* allocator)
{
    if (m_NumAllocators < kMaxAllocators)
        m_Allocators[m_NumAllocators++] = allocator;
}

BaseAllocator* MemoryManager::GetAllocator(MemLabelId label) const
{
    if (label.identifier < 0 || label.identifier >= kMemLabelCount)
        return nullptr;
    if (m_IsDebug && m_NumAllocators > 0)
        return m_Allocators[0];
    return m_Labels[label.identifier].allocator;
}

// Custom labels have no allocator of their own; their blocks are served like the default label.
BaseAllocator* MemoryManager::GetAllocatorForLabelOrDefault(MemLabelId label) const
{
    BaseAllocator* a = GetAllocator(label);
    if (a != nullptr)
        return a;
    if (m_IsDebug && m_NumAllocators > 0)
        return m_Allocators[0];
    return m_DefaultAllocator;
}

BaseAllocator* MemoryManager::GetAllocatorAtIndex(int index) const
{
    if (index < 0 || static_cast<uint32_t>(index) >= m_NumAllocators)
        return nullptr;
    return m_Allocators[index];
}

MemLabelId MemoryManager::GetSharedDataLabel(MemLabelId label) const
{
    if (label.identifier < 0 || label.identifier >= kMemLabelCount)
        return label;
    int32_t s = m_Labels[label.identifier].substituteLabel;
    return s != 0 ? MemLabelId(s) : label;
}

BaseAllocator* MemoryManager::GetAllocatorContainingPtr(const void* p) const
{
    for (uint32_t i = 0; i < m_NumAllocators; ++i)
    {
        BaseAllocator* a = m_Allocators[i];
        if (a->IsAssigned() && a->Contains(p))
            return a;
    }
    if (m_BootstrapAllocator->Contains(p))
        return m_BootstrapAllocator;
    BaseAllocator* tls = static_cast<BaseAllocator*>(m_TLSAllocator);
    if (tls != nullptr && tls->Contains(p))
        return tls;
    return nullptr;
}

void MemoryManager::ReportOverflow(int options, int line)
{
    DebugStringToFile("Overflow in memory allocator.", "", line, IsQuiet(options) ? kScriptingWarning : (kError | kFatal));
}

void* MemoryManager::AllocateWithLabel(size_t size, size_t align, MemLabelId label, int options, const char* file, int line)
{
    if (size == 0)
        size = 1;
    if (SizeOverflows(size, align))
    {
        ReportOverflow(options, IsQuiet(options) ? 1272 : 1268);
        return nullptr;
    }
    align = RoundAlignment(align);
    if (!IsActive())
        return m_BootstrapAllocator->Allocate(size, static_cast<int>(align));

    if (label.identifier == kMemTempAllocId)
    {
        void* p = m_TLSAllocator != nullptr ? m_TLSAllocator->Allocate(size, static_cast<int>(align)) : nullptr;
        if (p != nullptr)
            return p;
        return AllocateWithLabel(size, align, kMemTempOverflow, options, file, line);
    }
    void* p = GetAllocatorForLabelOrDefault(label)->Allocate(size, static_cast<int>(align));
    if (p != nullptr || IsQuiet(options))
        return p;
    ReportOutOfMemory(size, align, label, line, file);
    return nullptr;
}

// Frees a block under a temporary label once its label's allocator has refused it.
bool MemoryManager::FreeTemporary(void* p)
{
    TLSAllocator<StackAllocator>* tls = m_TLSAllocator;
    if (tls != nullptr && tls->IsInAnotherThreadsBlock(p))
    {
        // Its header belongs to a stack that only its own thread may touch.
        ErrorString("A TempAlloc block was freed on a thread other than the one that allocated it; the block is left alone.");
        return false;
    }
    FreeWithoutLabel(p);
    return true;
}

void MemoryManager::DeallocateWithLabel(void* p, MemLabelId label)
{
    if (p == nullptr)
        return;
    if (!IsActive())
    {
        FreeWithoutLabel(p);
        return;
    }
    int id = label.identifier;
    if (id > kMemTempBackgroundJobAllocId || id < 0)
    {
        if (!GetAllocatorForLabelOrDefault(label)->TryDeallocate(p))
            FreeWithoutLabel(p);
        return;
    }
    if (id == kMemTempAllocId)
    {
        if (m_TLSAllocator != nullptr && m_TLSAllocator->TryDeallocate(p))
            return;
        id = kMemTempOverflowId;
    }
    BaseAllocator* a = GetAllocator(MemLabelId(id));
    if (!m_IsDebug && (id == kMemTempJobAllocId || id == kMemTempBackgroundJobAllocId))
    {
        // The linear allocators reject foreign pointers by their tag.
        a->Deallocate(p);
        return;
    }
    if (!a->TryDeallocate(p))
        FreeTemporary(p);
}

void MemoryManager::FreeWithoutLabel(void* p)
{
    if (p == nullptr)
        return;
    BaseAllocator* owner = GetAllocatorContainingPtr(p);
    if (owner != nullptr)
    {
        owner->Deallocate(p);
        return;
    }
    // The system heap did not hand this pointer out through us: passing it to free would
    // corrupt the heap. (While inactive this is expected for blocks of destroyed allocators.)
    if (IsActive())
        ErrorString("A pointer that no allocator owns was freed; it is left alone.");
}

void* MemoryManager::ReallocateWithLabel(void* p, size_t size, size_t align, MemLabelId label, int options, const char* file, int line)
{
    if (p == nullptr)
        return AllocateWithLabel(size, align, label, options, file, line);
    if (size == 0)
    {
        DeallocateWithLabel(p, label);
        return nullptr;
    }
    if (SizeOverflows(size, align))
    {
        ReportOverflow(options, IsQuiet(options) ? 1395 : 1391);
        return nullptr;
    }
    align = RoundAlignment(align);
    if (!IsActive())
        return m_BootstrapAllocator->Reallocate(p, size, static_cast<int>(align));

    if (label.identifier == kMemTempAllocId)
    {
        if (m_TLSAllocator != nullptr && m_TLSAllocator->Contains(p))
        {
            void* r = m_TLSAllocator->Reallocate(p, size, static_cast<int>(align));
            if (r != nullptr)
                return r;
        }
        return ReallocateWithLabel(p, size, align, kMemTempOverflow, options, file, line);
    }

    BaseAllocator* a = GetAllocatorForLabelOrDefault(label);
    if (a->Contains(p))
    {
        void* r = a->Reallocate(p, size, static_cast<int>(align));
        if (r != nullptr)
            return r;
        if (IsTempLabel(label) && label.identifier != kMemTempOverflowId)
            return ReallocateWithLabel(p, size, align, kMemTempOverflow, options, file, line);
        if (IsQuiet(options))
            return nullptr;
        ReportOutOfMemory(size, align, label, line, file);
        return nullptr;
    }

    // The block belongs to another allocator: move it into this label's allocator.
    BaseAllocator* owner = GetAllocatorContainingPtr(p);
    if (owner == nullptr)
    {
        if (m_TLSAllocator != nullptr && m_TLSAllocator->IsInAnotherThreadsBlock(p))
            ErrorString("A TempAlloc block was reallocated on a thread other than the one that allocated it.");
        else
            ErrorString("A pointer that no allocator owns was reallocated.");
        return nullptr;
    }
    void* n = AllocateWithLabel(size, align, label, options, file, line);
    if (n == nullptr)
        return nullptr;
    size_t old = owner->GetPtrSize(p);
    std::memcpy(n, p, old < size ? old : size);
    owner->Deallocate(p);
    return n;
}

bool MemoryManager::FormatOutOfMemoryReport(char* buffer, size_t capacity, bool withOverview, size_t size, size_t align, MemLabelId label,
                                            int line, const char* file) const
{
    int n = std::snprintf(buffer, capacity,
                          "Could not allocate memory: System out of memory!\nTrying to allocate: %zuB with %zu alignment. MemoryLabel: %s\n"
                          "Allocation happened at: Line:%d in %s\n",
                          size, align, GetMemLabelName(label), line, file != nullptr ? file : "");
    if (n < 0 || static_cast<size_t>(n) >= capacity)
        return false;
    size_t used = static_cast<size_t>(n);
    if (!withOverview || capacity - used <= 17)
        return true;
    std::memcpy(buffer + used, "Memory overview\n\n", 18);
    used += 17;
    for (uint32_t i = 0; i < m_NumAllocators; ++i)
    {
        const BaseAllocator* a = m_Allocators[i];
        char lineText[256];
        int k = std::snprintf(lineText, sizeof(lineText), "[ %s ] used: %zuB | peak: %zuB | reserved: %zuB \n", a->GetName(),
                              a->GetAllocatedMemorySize(), a->GetPeakAllocatedMemorySize(), a->GetReservedMemorySize());
        if (k < 0 || static_cast<size_t>(k) >= sizeof(lineText))
            continue;
        if (used + static_cast<size_t>(k) >= capacity)
            break;
        std::memcpy(buffer + used, lineText, static_cast<size_t>(k) + 1);
        used += static_cast<size_t>(k);
    }
    return true;
}

void MemoryManager::ReportOutOfMemory(size_t size, size_t align, MemLabelId label, int line, const char* file)
{
    const size_t kHeapBufferSize = 32768;
    char* heap = static_cast<char*>(AllocateWithLabel(kHeapBufferSize, 16, kMemTempAlloc, kAllocateOptionReturnNullIfOutOfMemory, "", line));
    char stackBuffer[512];
    char* buffer = heap != nullptr ? heap : stackBuffer;
    size_t capacity = heap != nullptr ? kHeapBufferSize : sizeof(stackBuffer);
    const uint32_t fatal = kError | kFatal | kReportBug;
    if (!FormatOutOfMemoryReport(buffer, capacity, heap != nullptr, size, align, label, line, file))
    {
        PrintMemoryConsole("Could not allocate memory: System out of memory!\n");
        DebugStringToFile("Could not allocate memory: System out of memory!\n", "", 1150, fatal);
    }
    else
    {
        PrintMemoryConsole(buffer);
        DebugStringToFile(buffer, "", 1166, fatal);
    }
    if (heap != nullptr)
        DeallocateWithLabel(heap, kMemTempAlloc);
}

void MemoryManager::InitializeAllocators()
{
    const char* value = nullptr;
    if (gCommandLineHook != nullptr && gCommandLineHook("debugallocator", &value))
    {
        InitializeDebugAllocator();
        m_IsDebug = true;
    }
    else if (!m_IsDebug)
    {
        InitializeDefaultAllocators();
    }
    m_TLSAllocator = ArenaNew<TLSAllocator<StackAllocator>>("ALLOC_TEMP_THREAD");
    m_Labels[kMemTempAllocId] = LabelEntry{m_TLSAllocator, kMemTempJobAllocId};
    AddAllocator(m_TLSAllocator);
    m_IsInitialized = true;
    __atomic_store_n(&m_IsActive, true, __ATOMIC_RELEASE);
}

void MemoryManager::InitializeDefaultAllocators()
{
    const uint32_t blockSize = PhysicalMemoryMB() < 2048 ? 256 * 1024 : 1024 * 1024;

    BaseAllocator* def = ArenaNew<VivovDefaultAllocator<LowLevelAllocator>>("ALLOC_DEFAULT");
    AddAllocator(def);
    m_DefaultAllocator = def;
    for (int i = 0; i < kMemLabelCount; ++i)
        m_Labels[i] = LabelEntry{def, 0};

    BaseAllocator* tempJob = ArenaNew<ThreadsafeLinearAllocator>(blockSize, 64u, true, "ALLOC_TEMP_JOB");
    AddAllocator(tempJob);
    m_Labels[kMemTempJobAllocId].allocator = tempJob;

    BaseAllocator* backgroundJob = ArenaNew<ThreadsafeLinearAllocator>(blockSize, 64u, false, "ALLOC_TEMP_BACKGROUND_JOB");
    AddAllocator(backgroundJob);
    m_Labels[kMemTempBackgroundJobAllocId].allocator = backgroundJob;

    BaseAllocator* newDelete = ArenaNew<IphoneNewLabelAllocator>("IOS new_delete");
    AddAllocator(newDelete);
    m_Labels[kMemNewDeleteId].allocator = newDelete;

    BaseAllocator* gameObject = ArenaNew<VivovDefaultAllocator<LowLevelAllocator>>("ALLOC_GAMEOBJECT");
    AddAllocator(gameObject);
    m_Labels[kMemBaseObjectId].allocator = gameObject;

    BaseAllocator* gfx = ArenaNew<VivovDefaultAllocator<LowLevelAllocator>>("ALLOC_GFX");
    AddAllocator(gfx);
    for (int id : {kMemDynamicGeometryId, kMemVertexDataId, kMemImmediateGeometryId, kMemGeometryId, kMemBatchedGeometryId, kMemTextureId})
        m_Labels[id].allocator = gfx;

    m_Labels[kMemBootstrapId].allocator = m_BootstrapAllocator;
}

void MemoryManager::InitializeDebugAllocator()
{
    const char* value = nullptr;
    if (gCommandLineHook != nullptr)
        gCommandLineHook("debugallocator", &value);
    DebugAllocator* debug = ArenaNew<DebugAllocator>("ALLOC_DEBUG");
    DebugAllocator::GuardMode mode = DebugAllocator::kGuardNoAccess;
    if (value != nullptr && value[0] == '0')
        mode = DebugAllocator::kGuardNone;
    else if (value != nullptr && value[0] == '1')
        mode = DebugAllocator::kGuardReadOnly;
    debug->SetGuardMode(mode);
    AddAllocator(debug);
    m_DefaultAllocator = debug;
    for (int i = 0; i < kMemLabelCount; ++i)
        m_Labels[i] = LabelEntry{debug, 0};
}

void MemoryManager::InitializeMainThread()
{
    if (!CurrentThread::HasMainThread())
        CurrentThread::SetMainThread();
    if (!m_IsInitialized)
        ThreadInitialize(kMainThreadTempAllocatorSize);
}

void MemoryManager::ThreadInitialize(size_t tempAllocatorSize)
{
    const bool isMain = CurrentThread::IsMainThread();
    if (isMain && !m_IsInitialized)
        InitializeAllocators();
    if (m_IsDebug || m_TLSAllocator == nullptr || !IsActive())
        return;
    if (TLSAllocator<StackAllocator>::GetCurrentAllocator() != nullptr)
        return; // this thread already has its stack
    void* mem = AllocateWithLabel(sizeof(StackAllocator), 64, kMemManager, kAllocateOptionNone, "", __LINE__);
    StackAllocator* stack = new (mem) StackAllocator(tempAllocatorSize, isMain ? kMemTempJobAlloc : kMemTempOverflow, "ALLOC_TEMP_THREAD");
    m_TLSAllocator->ThreadInitialize(stack);
}

void MemoryManager::ThreadCleanup()
{
    for (uint32_t i = 0; i < m_NumAllocators; ++i)
        m_Allocators[i]->ThreadCleanup();
    if (!CurrentThread::IsMainThread())
        return;
    m_TLSAllocator = nullptr;
    __atomic_store_n(&m_IsActive, false, __ATOMIC_RELEASE);
    for (int i = static_cast<int>(m_NumAllocators) - 1; i >= 0; --i)
        m_Allocators[i]->~BaseAllocator();
    m_NumAllocators = 0;
    m_DefaultAllocator = m_BootstrapAllocator;
    for (int i = 0; i < kMemLabelCount; ++i)
        m_Labels[i] = LabelEntry{m_BootstrapAllocator, 0};
}

void MemoryManager::FrameMaintenance(bool cleanup)
{
    for (uint32_t i = 0; i < m_NumAllocators; ++i)
        m_Allocators[i]->FrameMaintenance(cleanup);
}

void MemoryManager::ThreadTempFrameMaintenance()
{
    if (m_TLSAllocator != nullptr)
        m_TLSAllocator->FrameMaintenance(false);
}

size_t MemoryManager::GetTotalAllocatedMemory() const
{
    size_t sum = m_BootstrapAllocator->GetAllocatedMemorySize();
    for (uint32_t i = 0; i < m_NumAllocators; ++i)
        sum += m_Allocators[i]->GetAllocatedMemorySize();
    return sum;
}

size_t MemoryManager::GetTotalReservedMemory() const
{
    size_t sum = m_BootstrapAllocator->GetReservedMemorySize();
    for (uint32_t i = 0; i < m_NumAllocators; ++i)
        sum += m_Allocators[i]->GetReservedMemorySize();
    return sum;
}

size_t GetTotalAllocatedMemory() { return GetMemoryManager().GetTotalAllocatedMemory(); }
size_t GetTotalReservedMemory() { return GetMemoryManager().GetTotalReservedMemory(); }

// ---- entry points -------------------------------------------------------------------------------

void* MallocWithLabel(size_t size, MemLabelId label, size_t alignment, const char* file, int line)
{
    return GetMemoryManager().AllocateWithLabel(size, alignment, label, kAllocateOptionNone, file, line);
}

void* MallocWithLabelOptions(size_t size, size_t alignment, MemLabelId label, int options, const char* file, int line)
{
    return GetMemoryManager().AllocateWithLabel(size, alignment, label, options, file, line);
}

void* ReallocWithLabel(void* ptr, size_t size, size_t alignment, MemLabelId label, int options, const char* file, int line)
{
    return GetMemoryManager().ReallocateWithLabel(ptr, size, alignment, label, options, file, line);
}

void FreeWithLabel(void* ptr, MemLabelId label) { GetMemoryManager().DeallocateWithLabel(ptr, label); }
void FreeWithLabelNoexcept(void* ptr, MemLabelId label) noexcept { GetMemoryManager().DeallocateWithLabel(ptr, label); }
