// Object header and layouts, allocation with and without the managed constructor, finalizers,
// thread attachment and GC handles.

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "platform/managed/Corlib.h"
#include "platform/managed/tests/TestClasses.h"

using namespace Managed;
using namespace TestClasses;

namespace
{
template<class T>
T ReadAt(const void* object, size_t offset)
{
    T v;
    std::memcpy(&v, static_cast<const uint8_t*>(object) + offset, sizeof v);
    return v;
}

// Overwrites the unused stack below the caller. The collector scans stacks conservatively: a
// stale copy of an address left there by earlier, deeper calls would keep a new object at a
// reused address alive.
__attribute__((noinline)) void ScrubStack()
{
    volatile char area[64 * 1024];
    for (size_t i = 0; i < sizeof area; i += 64)
        area[i] = 0;
}

// Runs fn on a fresh attached thread that detaches afterwards, so no stack of the calling
// thread ever holds what fn allocates.
template<class F>
void OnOtherThread(F fn)
{
    ScrubStack();
    std::thread t([&] {
        AttachCurrentThread();
        fn();
        DetachCurrentThread();
    });
    t.join();
}

void CollectFully()
{
    for (int i = 0; i < 3; ++i)
        CollectGarbage();
    WaitForPendingFinalizers();
}
} // namespace

TEST(ManagedObjectModel, HeaderAndLayoutsAreAtTheFixedOffsets)
{
    const Registered& r = SetUpTestRuntime();
    auto* o = New<EngineObject>();
    int marker = 0;
    o->m_CachedPtr = &marker;
    EXPECT_EQ(ReadAt<const Class*>(o, 8), r.engineObject);
    EXPECT_EQ(ReadAt<void*>(o, 16), &marker); // first field (m_CachedPtr) at 16
    EXPECT_EQ(r.engineObject->GetFieldByName("m_CachedPtr")->GetOffset(), 16u);

    String* s = String::New("héllo");
    EXPECT_EQ(ReadAt<int32_t>(s, 16), 5);
    EXPECT_EQ(ReadAt<char16_t>(s, 20), u'h');
    EXPECT_EQ(ReadAt<char16_t>(s, 22), u'\u00e9');
    EXPECT_EQ(ReadAt<char16_t>(s, 20 + 2 * 5), 0); // terminating unit

    auto a = ArrayOf<int32_t>::New(3);
    a->GetUnchecked(2) = 99;
    EXPECT_EQ(ReadAt<void*>(a, 16), nullptr);
    EXPECT_EQ(ReadAt<uintptr_t>(a, 24), 3u);
    EXPECT_EQ(ReadAt<int32_t>(a, 32 + 8), 99);
    EXPECT_EQ(a->GetElementSize(), 4u);
    EXPECT_EQ(a->GetElementClass(), GetCorlibClasses().int32);

    ManagedObject* box = Box(3.5f);
    EXPECT_EQ(ReadAt<float>(box, 16), 3.5f);
    EXPECT_EQ(Unbox(box), reinterpret_cast<uint8_t*>(box) + 16);

    // Value-type fields report their boxed offsets.
    EXPECT_EQ(r.vec3->GetFieldByName("y")->GetOffset(), 20u);
    EXPECT_EQ(r.vec3->GetInstanceSize(), 16u + 12u);
}

TEST(ManagedObjectModel, AllocationWithAndWithoutConstructor)
{
    const Registered& r = SetUpTestRuntime();
    ManagedObject* o = AllocateObject(r.engineObject);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->GetClass(), r.engineObject);
    EXPECT_EQ(static_cast<EngineObject*>(o)->m_Counter, 0);
    ManagedObject* exception = nullptr;
    EXPECT_TRUE(RunDefaultConstructor(o, &exception));
    EXPECT_EQ(static_cast<EngineObject*>(o)->m_Counter, 42);

    // A stub class allocates as its C++ parent but carries its own class; the inherited
    // constructor runs.
    ManagedObject* stub = AllocateObject(r.stub);
    ASSERT_NE(stub, nullptr);
    EXPECT_EQ(stub->GetClass(), r.stub);
    RunDefaultConstructor(stub, nullptr);
    EXPECT_EQ(static_cast<EngineObject*>(stub)->m_Counter, 42);

    // Interfaces, abstract classes and arrays cannot be allocated this way.
    EXPECT_EQ(AllocateObject(r.iface), nullptr);
    EXPECT_EQ(AllocateObject(GetCorlibClasses().array), nullptr);
    EXPECT_EQ(AllocateObject(nullptr), nullptr);
    // A value-type class gives a zeroed box.
    ManagedObject* v = AllocateObject(r.vec3);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(static_cast<Vec3*>(Unbox(v))->z, 0.0f);
}

TEST(ManagedObjectModel, FinalizersRunOnTheFinalizerThread)
{
    SetUpTestRuntime();
    int before = g_FinalizedCount.load();
    OnOtherThread([] {
        for (int i = 0; i < 16; ++i)
            New<Finalizable>()->m_Id = i;
    });
    for (int attempt = 0; attempt < 20 && g_FinalizedCount.load() == before; ++attempt)
        CollectFully();
    EXPECT_GT(g_FinalizedCount.load(), before);
    EXPECT_STREQ(g_FinalizerThreadName, "GC Finalizer");
}

TEST(ManagedObjectModel, ThreadsAttachAndAllocate)
{
    SetUpTestRuntime();
    EXPECT_TRUE(IsCurrentThreadAttached());
    EXPECT_NE(GetCurrentThreadRecord(), nullptr);
    EXPECT_TRUE(IsMainThread());
    bool attachedBefore = true, attachedAfter = false, mainThere = true;
    int64_t sum = 0;
    std::thread t([&] {
        attachedBefore = IsCurrentThreadAttached();
        mainThere = IsMainThread();
        ThreadAttachScope scope;
        attachedAfter = GetCurrentThreadRecord() != nullptr;
        Payload* head = nullptr;
        for (int i = 0; i < 10000; ++i)
        {
            auto* p = New<Payload>();
            p->m_Marker = i;
            p->m_Next = head;
            head = p;
            if (i % 1000 == 0)
                CollectGarbage(); // the list on this thread's stack must survive
        }
        for (Payload* p = head; p; p = p->m_Next)
            sum += p->m_Marker;
        DetachCurrentThread();
    });
    t.join();
    EXPECT_FALSE(attachedBefore);
    EXPECT_FALSE(mainThere);
    EXPECT_TRUE(attachedAfter);
    EXPECT_EQ(sum, 10000LL * 9999 / 2);
}

TEST(ManagedObjectModel, AThreadThatExitsWithoutDetachingLeavesTheCollectorWorking)
{
    SetUpTestRuntime();
    for (int i = 0; i < 4; ++i)
    {
        std::thread t([] {
            AttachCurrentThread();
            for (int k = 0; k < 1000; ++k)
                New<Payload>();
        });
        t.join();
        CollectGarbage(); // would stop a thread that no longer exists if it were still listed
    }
    SUCCEED();
}

// Both scenarios run on a thread of their own: their collections then scan a stack that never
// saw the object, while the test thread only waits.
void StrongHandleScenario()
{
    uint32_t strong = kNoGCHandle, weak = kNoGCHandle;
    OnOtherThread([&] {
        auto* p = New<Payload>();
        p->m_Marker = 0x5EED;
        strong = NewStrongHandle(p);
        weak = NewWeakHandle(p);
    });
    CollectFully();
    // Churn so that a wrongly freed object would be reused and overwritten.
    OnOtherThread([] {
        for (int i = 0; i < 200000; ++i)
            New<Payload>()->m_Marker = -1;
    });
    CollectFully();
    // Read on another thread too: a raw pointer left on this stack would keep the object alive.
    bool alive = false, sameObject = false;
    int64_t marker = 0;
    OnOtherThread([&] {
        auto* p = static_cast<Payload*>(GetHandleTarget(strong));
        alive = p != nullptr;
        marker = p ? p->m_Marker : 0;
        sameObject = GetHandleTarget(weak) == p; // the weak handle sees the live object
    });
    EXPECT_TRUE(alive);
    EXPECT_EQ(marker, 0x5EED);
    EXPECT_TRUE(sameObject);

    FreeHandle(strong);
    EXPECT_EQ(GetHandleTarget(strong), nullptr);
    // Stacks and registers are scanned conservatively: a word that still holds the old address
    // (a spilled register of a thread stopped for the collection) can keep the object for one
    // collection. It must go within a few, each after some churn on a fresh thread.
    bool cleared = false;
    for (int attempt = 0; attempt < 8 && !cleared; ++attempt)
    {
        OnOtherThread([&] {
            for (int i = 0; i < 20000; ++i)
                New<Payload>()->m_Marker = -1;
            CollectFully();
            cleared = GetHandleTarget(weak) == nullptr;
        });
    }
    EXPECT_TRUE(cleared);
    FreeHandle(weak);
}

void WeakHandleScenario()
{
    uint32_t weak = kNoGCHandle;
    OnOtherThread([&] { weak = NewWeakHandle(New<Payload>()); });
    EXPECT_TRUE(IsWeakHandle(weak));
    CollectFully();
    EXPECT_EQ(GetHandleTarget(weak), nullptr);
    FreeHandle(weak);
}

TEST(ManagedGCHandles, StrongHandleKeepsTheOnlyReferenceAlive)
{
    SetUpTestRuntime();
    OnOtherThread(&StrongHandleScenario);
}

TEST(ManagedGCHandles, WeakHandleAloneDoesNotKeepTheObject)
{
    SetUpTestRuntime();
    OnOtherThread(&WeakHandleScenario);
}

TEST(ManagedGCHandles, NullUnknownAndFreedHandles)
{
    SetUpTestRuntime();
    EXPECT_EQ(NewStrongHandle(nullptr), kNoGCHandle);
    EXPECT_EQ(NewWeakHandle(nullptr), kNoGCHandle);
    EXPECT_EQ(GetHandleTarget(kNoGCHandle), nullptr);
    EXPECT_EQ(GetHandleTarget(0x7FFFFFF0u), nullptr);
    FreeHandle(kNoGCHandle); // ignored
    FreeHandle(0x7FFFFFF0u); // ignored

    uint32_t live = GetLiveHandleCount();
    auto* p = New<Payload>();
    uint32_t h = NewStrongHandle(p);
    EXPECT_EQ(GetLiveHandleCount(), live + 1);
    FreeHandle(h);
    FreeHandle(h); // a second free changes nothing
    EXPECT_EQ(GetLiveHandleCount(), live);

    // The RAII holder frees on destruction and moves ownership.
    {
        GCHandle a(p, GCHandle::kStrong);
        GCHandle b(std::move(a));
        EXPECT_TRUE(a.IsEmpty());
        EXPECT_EQ(b.GetAs<Payload>(), p);
        EXPECT_EQ(GetLiveHandleCount(), live + 1);
    }
    EXPECT_EQ(GetLiveHandleCount(), live);
}
