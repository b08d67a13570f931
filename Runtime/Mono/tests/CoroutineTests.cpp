#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <thread>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/NativeMessageBridge.h"
#include "Runtime/Mono/tests/MonoTestSupport.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/PreloadManager/AsyncOperation.h"
#include "platform/managed/Coroutine.h"
#include "platform/managed/Exceptions.h"
#include "platform/managed/Runtime.h"

using Managed::ScriptCoroutine;

namespace
{
void Note(const std::string& what)
{
    ScriptCalls().push_back(what);
}

Scripting::ObjectPtr g_Shared = nullptr; // a Coroutine script object two routines wait for
Scripting::ObjectPtr g_Request = nullptr; // an AsyncOperation script object routines yield

class Routines : public EngineObjectWrapper
{
public:
    ScriptCoroutine YieldNull()
    {
        Note("a");
        co_yield nullptr;
        Note("b");
    }
    ScriptCoroutine WaitSeconds()
    {
        Note("wait");
        co_yield NewWaitForSeconds(0.25f);
        Note("waited");
    }
    ScriptCoroutine WaitZero()
    {
        co_yield NewWaitForSeconds(0.0f);
        Note("zero done");
    }
    ScriptCoroutine WaitNaN()
    {
        co_yield NewWaitForSeconds(std::nanf(""));
        Note("never");
    }
    ScriptCoroutine WaitFixed()
    {
        co_yield NewWaitForFixedUpdate();
        Note("fixed");
    }
    ScriptCoroutine WaitEnd()
    {
        co_yield NewWaitForEndOfFrame();
        Note("end");
    }
    ScriptCoroutine Inner()
    {
        Note("inner 1");
        co_yield nullptr;
        Note("inner 2");
    }
    ScriptCoroutine InnerQuick()
    {
        Note("quick");
        co_return;
    }
    ScriptCoroutine Outer()
    {
        Note("outer 1");
        co_yield Inner();
        Note("outer 2");
    }
    ScriptCoroutine OuterQuick()
    {
        co_yield InnerQuick();
        Note("outer quick done");
    }
    ScriptCoroutine Forever()
    {
        for (;;)
        {
            Note("tick");
            co_yield nullptr;
        }
    }
    ScriptCoroutine WaitForShared()
    {
        co_yield g_Shared;
        Note("shared done");
    }
    ScriptCoroutine Throws()
    {
        co_yield nullptr;
        Managed::RaiseInvalidOperation("step failed");
    }
    ScriptCoroutine WaitOperation()
    {
        Note("waiting");
        co_yield g_Request;
        Note("operation done");
    }
    void Plain() { Note("plain"); }
    ScriptCoroutine DestroyNow()
    {
        Note("destroying");
        Destroy(static_cast<MonoBehaviour*>(m_CachedPtr)->GetGameObject());
        co_yield nullptr;
        Note("after destroy");
    }
    ScriptCoroutine DestroyLater()
    {
        co_yield nullptr;
        Destroy(static_cast<MonoBehaviour*>(m_CachedPtr)->GetGameObject());
        co_yield nullptr;
        Note("after destroy");
    }
};

const Managed::Class* RoutinesClass()
{
    static const Managed::Class* c = DefineTestScript<Routines>("Routines")
                                         .Method("YieldNull", &Routines::YieldNull)
                                         .Method("WaitSeconds", &Routines::WaitSeconds)
                                         .Method("WaitZero", &Routines::WaitZero)
                                         .Method("WaitNaN", &Routines::WaitNaN)
                                         .Method("WaitFixed", &Routines::WaitFixed)
                                         .Method("WaitEnd", &Routines::WaitEnd)
                                         .Method("Inner", &Routines::Inner)
                                         .Method("Outer", &Routines::Outer)
                                         .Method("OuterQuick", &Routines::OuterQuick)
                                         .Method("Forever", &Routines::Forever)
                                         .Method("WaitForShared", &Routines::WaitForShared)
                                         .Method("Throws", &Routines::Throws)
                                         .Method("WaitOperation", &Routines::WaitOperation)
                                         .Method("Plain", &Routines::Plain)
                                         .Method("DestroyNow", &Routines::DestroyNow)
                                         .Method("DestroyLater", &Routines::DestroyLater)
                                         .Get();
    return c;
}

class CoroutineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        go = MakeGameObject("Runner");
        b = AddScript(*go, RoutinesClass());
        ASSERT_NE(b, nullptr);
        ScriptCalls().clear();
    }
    void TearDown() override
    {
        if (InstanceIDMap::Find(goID()) != nullptr)
            Destroy(go);
    }
    int32_t goID() const { return m_GoID; }
    ScriptFrameFixture frames;
    GameObject* go = nullptr;
    MonoBehaviour* b = nullptr;
    int32_t m_GoID = 0;

    std::vector<std::string> Calls() const { return ScriptCalls(); }
};
} // namespace

TEST_F(CoroutineTest, StartRunsToFirstYieldAndNullResumesNextFrame)
{
    m_GoID = go->GetInstanceID();
    Scripting::ObjectPtr handle = b->StartCoroutineByName("YieldNull", nullptr);
    EXPECT_NE(handle, nullptr);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"a"}));
    EXPECT_EQ(b->GetCoroutineCount(), 1u);
    frames.Frame();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(b->GetCoroutineCount(), 0u);
}

TEST_F(CoroutineTest, WaitObjectsChooseTheirPass)
{
    m_GoID = go->GetInstanceID();
    b->StartCoroutineByName("WaitSeconds", nullptr);
    b->StartCoroutineByName("WaitZero", nullptr);
    b->StartCoroutineByName("WaitFixed", nullptr);
    b->StartCoroutineByName("WaitEnd", nullptr);
    frames.Frame(0.1);
    // Zero seconds waits for the next frame; fixed and end-of-frame resume in their passes.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"wait", "fixed", "zero done", "end"}));
    frames.Frame(0.1);
    EXPECT_EQ(Calls().size(), 4u);
    frames.Frame(0.1);
    EXPECT_EQ(Calls().back(), "waited");
}

TEST_F(CoroutineTest, NaNWaitLogsAndNeverResumes)
{
    m_GoID = go->GetInstanceID();
    MonoLogCapture log;
    const size_t pending = frames.Calls().GetCallCount();
    b->StartCoroutineByName("WaitNaN", nullptr);
    EXPECT_EQ(log.Count("float.NaN has been passed into WaitForSeconds which will result in an infinite wait time."), 1u);
    EXPECT_EQ(log.InstanceIDOf("float.NaN"), b->GetInstanceID());
    EXPECT_EQ(frames.Calls().GetCallCount(), pending);
    for (int i = 0; i < 3; ++i)
        frames.Frame();
    EXPECT_TRUE(Calls().empty());
}

TEST_F(CoroutineTest, NestedCoroutinesResumeTheOuterOne)
{
    m_GoID = go->GetInstanceID();
    b->StartCoroutineByName("Outer", nullptr);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"outer 1", "inner 1"}));
    frames.Frame();
    // The outer one resumes inside the step that ends the inner one.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"outer 1", "inner 1", "inner 2", "outer 2"}));
    ScriptCalls().clear();
    b->StartCoroutineByName("OuterQuick", nullptr);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"quick"}));
    frames.Frame();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"quick", "outer quick done"}));
    EXPECT_EQ(b->GetCoroutineCount(), 0u);
}

TEST_F(CoroutineTest, StopCoroutineByNameAndAll)
{
    m_GoID = go->GetInstanceID();
    const int32_t live = Coroutine::GetLiveCount();
    b->StartCoroutineByName("Forever", nullptr);
    b->StartCoroutineByName("Forever", nullptr);
    b->StartCoroutineByName("YieldNull", nullptr);
    frames.Frame();
    b->StopCoroutineByName("Forever");
    ScriptCalls().clear();
    frames.Frame();
    EXPECT_TRUE(Calls().empty());

    b->StartCoroutineByName("Outer", nullptr);
    b->StopAllCoroutines();
    ScriptCalls().clear();
    frames.Frame();
    frames.Frame();
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(b->GetCoroutineCount(), 0u);
    // Only the records that script objects point at stay (the four started by name).
    EXPECT_EQ(Coroutine::GetLiveCount(), live + 4);
}

TEST_F(CoroutineTest, StopByRecordAndScriptObjectRelease)
{
    m_GoID = go->GetInstanceID();
    const int32_t live = Coroutine::GetLiveCount();
    Scripting::ObjectPtr handle = b->StartCoroutineByName("Forever", nullptr);
    ASSERT_NE(handle, nullptr);
    Coroutine* record = reinterpret_cast<Coroutine*>(static_cast<CoroutineObject*>(handle)->m_Ptr);
    b->StopCoroutine(record);
    ScriptCalls().clear();
    frames.Frame();
    EXPECT_TRUE(Calls().empty());
    // The script object still points at the record; its release frees it (as its finalizer does:
    // the handle forgets the record first).
    EXPECT_EQ(Coroutine::GetLiveCount(), live + 1);
    static_cast<CoroutineObject*>(handle)->m_Ptr = 0;
    Coroutine::CleanupCoroutineGC(record);
    EXPECT_EQ(Coroutine::GetLiveCount(), live);
}

TEST_F(CoroutineTest, WaitingForACoroutineObject)
{
    m_GoID = go->GetInstanceID();
    MonoLogCapture log;
    g_Shared = b->StartCoroutineByName("YieldNull", nullptr);
    b->StartCoroutineByName("WaitForShared", nullptr);
    b->StartCoroutineByName("WaitForShared", nullptr);
    EXPECT_EQ(log.Count("Another coroutine is already waiting for this coroutine!"), 1u);
    frames.Frame();
    EXPECT_EQ(std::count(ScriptCalls().begin(), ScriptCalls().end(), std::string("shared done")), 1);
    // A finished coroutine's object resumes its waiter at once.
    ScriptCalls().clear();
    b->StartCoroutineByName("WaitForShared", nullptr);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"shared done"}));
    g_Shared = nullptr;
}

TEST_F(CoroutineTest, FailuresAndInactiveObjects)
{
    m_GoID = go->GetInstanceID();
    MonoLogCapture log;
    EXPECT_EQ(b->StartCoroutineByName("Plain", nullptr), nullptr);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"plain"}));
    EXPECT_EQ(log.Entries().size(), 0u);
    EXPECT_EQ(b->StartCoroutineByName("Missing", nullptr), nullptr);
    EXPECT_TRUE(log.Contains("Coroutine 'Missing' couldn't be started!"));

    b->StartCoroutineByName("Throws", nullptr);
    frames.Frame();
    EXPECT_EQ(log.InstanceIDOfException("InvalidOperationException"), b->GetInstanceID());
    EXPECT_EQ(b->GetCoroutineCount(), 0u);

    go->Deactivate(0);
    EXPECT_EQ(b->StartCoroutineByName("YieldNull", nullptr), nullptr);
    EXPECT_TRUE(log.Contains("Coroutine 'YieldNull' couldn't be started because the the game object 'Runner' is inactive!"));
}

TEST_F(CoroutineTest, DeactivationAndDestructionStopCoroutines)
{
    m_GoID = go->GetInstanceID();
    b->StartCoroutineByName("Forever", nullptr);
    go->Deactivate(0);
    EXPECT_EQ(b->GetCoroutineCount(), 0u);
    go->Activate();
    b->StartCoroutineByName("Forever", nullptr);
    b->StartCoroutineByName("Outer", nullptr);
    Destroy(go);
    ScriptCalls().clear();
    frames.Frame();
    EXPECT_TRUE(Calls().empty());
}

TEST_F(CoroutineTest, RoutineThatDestroysItsOwnObject)
{
    m_GoID = go->GetInstanceID();
    const int32_t live = Coroutine::GetLiveCount();
    b->StartCoroutineByName("DestroyLater", nullptr);
    frames.Frame();
    EXPECT_EQ(InstanceIDMap::Find(m_GoID), nullptr);
    frames.Frame();
    EXPECT_TRUE(Calls().empty());
    // Only the record the script object points at is left.
    EXPECT_EQ(Coroutine::GetLiveCount(), live + 1);

    GameObject* other = MakeGameObject("SelfDestroying");
    MonoBehaviour* runner = AddScript(*other, RoutinesClass());
    ScriptCalls().clear();
    EXPECT_EQ(runner->StartCoroutineByName("DestroyNow", nullptr), nullptr);
    frames.Frame();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"destroying"}));
}

namespace
{
void ReleaseOnOtherThread(Coroutine* record)
{
    std::thread t([record] { Coroutine::ReleaseFromScriptObject(record); });
    t.join();
}

// Starts a coroutine and drops its script handle; the frame of this call is gone when the
// collector looks for roots.
__attribute__((noinline)) void StartAndDropHandle(MonoBehaviour* b)
{
    volatile Scripting::ObjectPtr handle = b->StartCoroutineByName("YieldNull", nullptr);
    (void)handle;
}

__attribute__((noinline)) void ScrubStack()
{
    volatile char area[32 * 1024];
    for (size_t i = 0; i < sizeof area; i += 64)
        area[i] = 0;
}
} // namespace

TEST_F(CoroutineTest, HandleReleasedOffTheMainThreadWaitsForIt)
{
    m_GoID = go->GetInstanceID();
    const int32_t live = Coroutine::GetLiveCount();
    Scripting::ObjectPtr running = b->StartCoroutineByName("Forever", nullptr);
    Scripting::ObjectPtr finished = b->StartCoroutineByName("YieldNull", nullptr);
    ASSERT_NE(running, nullptr);
    ASSERT_NE(finished, nullptr);
    Coroutine* runningRecord = reinterpret_cast<Coroutine*>(static_cast<CoroutineObject*>(running)->m_Ptr);
    Coroutine* finishedRecord = reinterpret_cast<Coroutine*>(static_cast<CoroutineObject*>(finished)->m_Ptr);
    frames.Frame();
    EXPECT_EQ(b->GetCoroutineCount(), 1u);
    EXPECT_EQ(Coroutine::GetLiveCount(), live + 2);

    // The collector's thread only queues; nothing is freed while the main thread may step. (The
    // handles forget their records first, as their finalizer does.)
    static_cast<CoroutineObject*>(running)->m_Ptr = 0;
    static_cast<CoroutineObject*>(finished)->m_Ptr = 0;
    ReleaseOnOtherThread(runningRecord);
    ReleaseOnOtherThread(finishedRecord);
    EXPECT_EQ(Coroutine::GetQueuedReleaseCount(), 2u);
    EXPECT_EQ(Coroutine::GetLiveCount(), live + 2);

    // The frame's native-message delivery frees the finished one; the running one goes on and is
    // freed by its own end.
    DeliverQueuedNativeMessages();
    EXPECT_EQ(Coroutine::GetQueuedReleaseCount(), 0u);
    EXPECT_EQ(Coroutine::GetLiveCount(), live + 1);
    ScriptCalls().clear();
    frames.Frame();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"tick"}));
    b->StopAllCoroutines();
    EXPECT_EQ(Coroutine::GetLiveCount(), live);
}

TEST_F(CoroutineTest, DroppedHandleIsFreedThroughTheCollector)
{
    m_GoID = go->GetInstanceID();
    // Handles other tests dropped go first, so the count below moves only for this one.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        ScrubStack();
        Managed::CollectGarbage();
        Managed::WaitForPendingFinalizers();
        DeliverQueuedNativeMessages();
    }
    const int32_t live = Coroutine::GetLiveCount();
    StartAndDropHandle(b);
    frames.Frame();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(Coroutine::GetLiveCount(), live + 1);
    // The collector is conservative: a stale copy of the handle may survive one collection.
    for (int attempt = 0; attempt < 20 && Coroutine::GetLiveCount() > live; ++attempt)
    {
        ScrubStack();
        Managed::CollectGarbage();
        Managed::WaitForPendingFinalizers();
        DeliverQueuedNativeMessages();
    }
    EXPECT_LE(Coroutine::GetLiveCount(), live);
}

namespace
{
class TestOperation : public AsyncOperation
{
public:
    explicit TestOperation(MemLabelId label) : AsyncOperation(label) {}
    bool IsDone() const override { return done; }
    float GetProgress() const override { return done ? 1.0f : 0.0f; }
    bool done = false;
};

// A script request object whose native pointer is the operation.
class RequestObject : public Managed::ManagedObject
{
public:
    void* m_Ptr = nullptr;
};

Scripting::ObjectPtr NewRequest(AsyncOperation* op)
{
    static const Managed::Class* c = [] {
        auto b = Managed::DefineClass<RequestObject>(Managed::CreateImage("VivovGame.dll"), "Tests", "TestRequest");
        b.Field("m_Ptr", &RequestObject::m_Ptr);
        Managed::ClassAccess::SetParent(b.Get(), GetAsyncOperationScriptClass());
        return b.Get();
    }();
    auto* request = static_cast<RequestObject*>(ScriptingObjectNew(c));
    request->m_Ptr = op;
    return request;
}

class CoroutineOperationTest : public CoroutineTest
{
protected:
    void SetUp() override
    {
        CoroutineTest::SetUp();
        ASSERT_NE(GetAsyncOperationScriptClass(), nullptr);
        op = VIVOV_NEW(TestOperation, kMemTempAlloc, kMemTempAlloc);
        g_Request = NewRequest(op);
    }
    void TearDown() override
    {
        g_Request = nullptr;
        EXPECT_EQ(op->GetRefCount(), 1);
        op->Release();
        CoroutineTest::TearDown();
    }
    TestOperation* op = nullptr;
};
} // namespace

TEST_F(CoroutineOperationTest, ResumesInsideTheOperationsCompletion)
{
    m_GoID = go->GetInstanceID();
    const int32_t live = Coroutine::GetLiveCount();
    b->StartCoroutineByName("WaitOperation", nullptr);
    frames.Frame();
    frames.Frame();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"waiting"}));
    EXPECT_TRUE(op->HasCompletionCallback());
    EXPECT_EQ(op->GetRefCount(), 2);
    op->done = true;
    op->InvokeCompletionEvent();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"waiting", "operation done"}));
    EXPECT_EQ(b->GetCoroutineCount(), 0u);
    // Only the record its script object points at is left; the operation is held by the test alone.
    EXPECT_EQ(Coroutine::GetLiveCount(), live + 1);
}

TEST_F(CoroutineOperationTest, DoneOrAlreadyYieldedOperationsResumeNextFrame)
{
    m_GoID = go->GetInstanceID();
    MonoLogCapture log;
    b->StartCoroutineByName("WaitOperation", nullptr);
    b->StartCoroutineByName("WaitOperation", nullptr);
    EXPECT_EQ(log.Count("This asynchronous operation is already being yielded from another coroutine. An asynchronous operation can only be yielded once."), 1u);
    EXPECT_EQ(log.InstanceIDOf("already being yielded"), b->GetInstanceID());
    frames.Frame();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"waiting", "waiting", "operation done"}));
    op->done = true;
    op->InvokeCompletionEvent();
    EXPECT_EQ(std::count(ScriptCalls().begin(), ScriptCalls().end(), std::string("operation done")), 2);

    // A finished operation: next frame.
    ScriptCalls().clear();
    b->StartCoroutineByName("WaitOperation", nullptr);
    EXPECT_FALSE(op->HasCompletionCallback());
    EXPECT_EQ(Calls(), (std::vector<std::string>{"waiting"}));
    frames.Frame();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"waiting", "operation done"}));
}

TEST_F(CoroutineOperationTest, StoppingOrDestroyingCancelsTheWait)
{
    m_GoID = go->GetInstanceID();
    const int32_t live = Coroutine::GetLiveCount();
    b->StartCoroutineByName("WaitOperation", nullptr);
    b->StopAllCoroutines();
    EXPECT_FALSE(op->HasCompletionCallback());
    EXPECT_EQ(op->GetRefCount(), 1);
    EXPECT_EQ(b->GetCoroutineCount(), 0u);

    b->StartCoroutineByName("WaitOperation", nullptr);
    EXPECT_TRUE(op->HasCompletionCallback());
    Destroy(go);
    EXPECT_FALSE(op->HasCompletionCallback());
    EXPECT_EQ(op->GetRefCount(), 1);
    ScriptCalls().clear();
    op->done = true;
    op->InvokeCompletionEvent();
    EXPECT_TRUE(Calls().empty());
    // The two records their script objects point at are left.
    EXPECT_EQ(Coroutine::GetLiveCount(), live + 2);
}
