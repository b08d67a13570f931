#pragma once
// Start-up registration: units add ordered records whose initialise functions run once at engine
// start and whose clean-ups run in reverse at shutdown; lazily constructed singletons built at engine
// start or on first access, whichever comes first.
//
// Registration is explicit. The core is a static library, and the linker drops object files that
// nothing references, so records are never added from namespace-scope static constructors: a unit
// keeps its holder as a function-local static and adds it from its Register... function, which
// RegisterCoreStaticInitializers() calls; an accessor reached before that adds it as well.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"

typedef void (*StaticInitFunc)(void* userData);

struct StaticInitRecord
{
    int32_t order = 0;                  // lower values run first
    void* userData = nullptr;           // passed to both functions
    StaticInitFunc initialize = nullptr;
    StaticInitFunc cleanup = nullptr;
    bool done = false;                  // initialised, not yet cleaned up
    StaticInitRecord* next = nullptr;
    StaticInitRecord* previous = nullptr;
    // Records of equal order run in the order they were added (their clean-ups in reverse). A running
    // number rather than the record's address keeps the order the same on every build and platform.
    uint64_t sequence = 0;
    bool linked = false;
};

struct LazyStatic;

struct StaticInitCallbacks
{
    static void Add(StaticInitRecord* record, StaticInitFunc initialize, StaticInitFunc cleanup, int32_t order, void* userData);
    static void Remove(StaticInitRecord* record);
    static void ExecuteInitializations();
    static void ExecuteCleanups();
    static void SetNames(LazyStatic* holder, const char* areaName, const char* objectName);
};

// Adds the records of the core's units (logging, module manager, ...): the one list of the core.
void RegisterCoreStaticInitializers();

// The holder of one lazily constructed static.
struct LazyStatic
{
    typedef void* (*ConstructFunc)(void* memory, MemLabelId label);

    std::atomic<void*> object{nullptr};
    MemLabelId label;
    size_t alignment = 16;
    char areaName[32] = {};
    char objectName[32] = {};
    StaticInitRecord record;
    ReadWriteSpinLock lock;

    // Constructs the object once: any thread may call it, only the first constructs.
    static void Initialize(LazyStatic* holder, size_t objectSize, ConstructFunc construct);
};

// A typed lazily constructed static. Keep it as a function-local static:
//   static LazyStaticObject<LogSet> s(kMemUtility, 0, "Log System", "LogMessages");
// Constructing the holder adds its start-up record; Get() builds the object on first use.
template<typename T>
class LazyStaticObject
{
public:
    // buildAtStartup false: the start-up run leaves the object to its first access (the record then
    // only carries the clean-up).
    LazyStaticObject(MemLabelId label, int32_t order, const char* areaName = nullptr, const char* objectName = nullptr,
                     bool buildAtStartup = true)
    {
        m_Holder.label = label;
        m_Holder.alignment = 16;
        StaticInitCallbacks::Add(&m_Holder.record, buildAtStartup ? &InitializeCallback : nullptr, &CleanupCallback, order, this);
        StaticInitCallbacks::SetNames(&m_Holder, areaName, objectName);
    }
    ~LazyStaticObject() { StaticInitCallbacks::Remove(&m_Holder.record); }
    LazyStaticObject(const LazyStaticObject&) = delete;
    LazyStaticObject& operator=(const LazyStaticObject&) = delete;

    T* Get()
    {
        void* p = m_Holder.object.load(std::memory_order_acquire);
        if (p == nullptr)
        {
            LazyStatic::Initialize(&m_Holder, sizeof(T), &Construct);
            p = m_Holder.object.load(std::memory_order_acquire);
        }
        return static_cast<T*>(p);
    }
    T* GetIfExists() const { return static_cast<T*>(m_Holder.object.load(std::memory_order_acquire)); }
    T& operator*() { return *Get(); }
    T* operator->() { return Get(); }
    const LazyStatic& GetHolder() const { return m_Holder; }

private:
    static void* Construct(void* memory, MemLabelId) { return new (memory) T(); }
    static void InitializeCallback(void* self) { static_cast<LazyStaticObject*>(self)->Get(); }
    static void CleanupCallback(void* self)
    {
        LazyStatic& h = static_cast<LazyStaticObject*>(self)->m_Holder;
        T* p = static_cast<T*>(h.object.exchange(nullptr, std::memory_order_acq_rel));
        if (p != nullptr)
            VIVOV_DELETE(p, h.label);
    }

    LazyStatic m_Holder;
};
