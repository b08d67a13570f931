#pragma once
// The memory manager: maps every memory label to an allocator, sets the allocators up at engine
// start, gives every engine thread its temporary stack, runs per-frame allocator maintenance,
// sums statistics and reports allocation failures.

#include <cstddef>
#include <cstdint>
#include "Runtime/Allocator/MemoryMacros.h"

class BaseAllocator;
class StackAllocator;
template<class U> class TLSAllocator;

class MemoryManager
{
public:
    static constexpr int kMaxAllocators = 16;
    static constexpr size_t kMainThreadTempAllocatorSize = 1024 * 1024;

    MemoryManager();

    void* AllocateWithLabel(size_t size, size_t align, MemLabelId label, int options, const char* file, int line);
    void* ReallocateWithLabel(void* p, size_t size, size_t align, MemLabelId label, int options, const char* file, int line);
    void DeallocateWithLabel(void* p, MemLabelId label);
    // Frees a block without knowing its allocator. A pointer that no allocator owns is reported
    // and left alone.
    void FreeWithoutLabel(void* p);

    // None for labels above 149.
    BaseAllocator* GetAllocator(MemLabelId label) const;
    BaseAllocator* GetAllocatorContainingPtr(const void* p) const;
    BaseAllocator* GetAllocatorAtIndex(int index) const;
    int GetAllocatorCount() const { return static_cast<int>(m_NumAllocators); }
    BaseAllocator* GetBootstrapAllocator() const { return m_BootstrapAllocator; }
    MemLabelId GetSharedDataLabel(MemLabelId label) const;

    void InitializeAllocators();
    void InitializeDefaultAllocators();
    void InitializeDebugAllocator();
    void InitializeMainThread();
    void ThreadInitialize(size_t tempAllocatorSize);
    void ThreadCleanup();
    void FrameMaintenance(bool cleanup);
    void ThreadTempFrameMaintenance();

    size_t GetTotalAllocatedMemory() const;
    size_t GetTotalReservedMemory() const;

    bool IsInitialized() const { return m_IsInitialized; }
    bool IsActive() const { return __atomic_load_n(&m_IsActive, __ATOMIC_ACQUIRE); }
    bool IsDebugAllocatorActive() const { return m_IsDebug; }

    // Builds the out-of-memory text into buffer (header, then the allocator overview when
    // withOverview); returns false when even the header does not fit.
    bool FormatOutOfMemoryReport(char* buffer, size_t capacity, bool withOverview, size_t size, size_t align, MemLabelId label, int line,
                                 const char* file) const;

private:
    struct LabelEntry
    {
        BaseAllocator* allocator;
        int32_t substituteLabel;
    };
    void AddAllocator(BaseAllocator* allocator);
    BaseAllocator* GetAllocatorForLabelOrDefault(MemLabelId label) const;
    void ReportOutOfMemory(size_t size, size_t align, MemLabelId label, int line, const char* file);
    void ReportOverflow(int options, int line);
    bool FreeTemporary(void* p);

    BaseAllocator* m_Allocators[kMaxAllocators] = {};
    uint32_t m_NumAllocators = 0;
    bool m_IsInitialized = false;
    bool m_IsActive = false;
    bool m_IsDebug = false;
    TLSAllocator<StackAllocator>* m_TLSAllocator = nullptr;
    BaseAllocator* m_BootstrapAllocator = nullptr;
    BaseAllocator* m_DefaultAllocator = nullptr;
    LabelEntry m_Labels[kMemLabelCount] = {};
};

// Constructs the manager on first use (the first allocation of the process).
MemoryManager& GetMemoryManager();

size_t GetTotalAllocatedMemory();
size_t GetTotalReservedMemory();

// Hooks to the platform and the boot options, read once when the allocators are created.
// The command-line hook answers whether an option is present and, if so, its value (may be null).
typedef bool (*MemoryCommandLineOptionFunc)(const char* name, const char** outValue);
// The physical-memory hook answers the device's memory in MiB (the host layer's query); without
// one the system's page count is used.
typedef int (*PhysicalMemoryMBFunc)();
void SetMemoryCommandLineOptionHook(MemoryCommandLineOptionFunc func);
void SetPhysicalMemoryMBHook(PhysicalMemoryMBFunc func);

// Writes console text for the out-of-memory report (standard output by default).
typedef void (*MemoryConsoleFunc)(const char* text);
void SetMemoryConsoleHook(MemoryConsoleFunc func);
