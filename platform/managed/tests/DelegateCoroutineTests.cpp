// Delegates (typed and method-bound, combine and remove) and script coroutines.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/managed/Coroutine.h"
#include "platform/managed/Corlib.h"
#include "platform/managed/Delegate.h"
#include "platform/managed/tests/TestClasses.h"

using namespace Managed;
using namespace TestClasses;

namespace
{
class Listener : public ManagedObject
{
public:
    int32_t m_Id = 0;
    std::vector<int32_t>* m_Log = nullptr;
    int32_t OnValue(int32_t v)
    {
        m_Log->push_back(m_Id * 100 + v);
        return m_Id;
    }
};

std::vector<int32_t> g_StaticLog;
int32_t StaticHandler(int32_t v)
{
    g_StaticLog.push_back(v);
    return -1;
}

using IntEvent = DelegateOf<int32_t(int32_t)>;

class Walker : public ManagedObject
{
public:
    int32_t m_Steps = 0;
    ScriptCoroutine Walk(int32_t count)
    {
        for (int32_t i = 0; i < count; ++i)
        {
            ++m_Steps;
            co_yield Box(i);
        }
    }
    ScriptCoroutine Nested()
    {
        co_yield nullptr;
        co_yield Walk(2);
    }
    ScriptCoroutine Failing()
    {
        co_yield nullptr;
        RaiseInvalidOperation("broken step");
    }
    // Locals of a suspended coroutine live in its collector-allocated frame.
    ScriptCoroutine KeepsLocals(int64_t* seen)
    {
        auto* local = New<Payload>();
        local->m_Marker = 777;
        co_yield nullptr;
        *seen = local->m_Marker;
    }
};

void RegisterOnce()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    const Registered& r = SetUpTestRuntime();
    DefineClass<Listener>(r.image, "Tests", "Listener").Method("OnValue", &Listener::OnValue);
    DefineClass<IntEvent>(r.image, "Tests", "IntEvent");
    DefineClass<Walker>(r.image, "Tests", "Walker").Method("Walk", &Walker::Walk);
}

Listener* MakeListener(int32_t id, std::vector<int32_t>* log)
{
    auto* l = New<Listener>();
    l->m_Id = id;
    l->m_Log = log;
    return l;
}
} // namespace

TEST(ManagedDelegates, CombinedDelegatesCallInOrderAndReturnTheLastResult)
{
    RegisterOnce();
    std::vector<int32_t> log;
    Listener* a = MakeListener(1, &log);
    Listener* b = MakeListener(2, &log);
    IntEvent* onValue = nullptr;
    EventAdd(onValue, IntEvent::Create(a, &Listener::OnValue));
    EventAdd(onValue, IntEvent::Create(b, &Listener::OnValue));
    EventAdd(onValue, IntEvent::Create(a, &Listener::OnValue));
    ASSERT_NE(onValue, nullptr);
    EXPECT_EQ(onValue->GetClass()->GetName(), "IntEvent");
    EXPECT_EQ(onValue->GetInvocationCount(), 3);
    EXPECT_EQ(onValue->Invoke(5), 1);
    EXPECT_EQ(log, (std::vector<int32_t>{105, 205, 105}));

    // Removal compares target and method and takes the last occurrence.
    log.clear();
    EventRemove(onValue, IntEvent::Create(a, &Listener::OnValue));
    EXPECT_EQ(onValue->GetInvocationCount(), 2);
    EXPECT_EQ(onValue->Invoke(1), 2);
    EXPECT_EQ(log, (std::vector<int32_t>{101, 201}));
    // Removing something never added changes nothing; removing the rest leaves null.
    EventRemove(onValue, IntEvent::Create(MakeListener(3, &log), &Listener::OnValue));
    EXPECT_EQ(onValue->GetInvocationCount(), 2);
    EventRemove(onValue, IntEvent::Create(b, &Listener::OnValue));
    EXPECT_EQ(onValue->GetInvocationCount(), 1);
    EventRemove(onValue, IntEvent::Create(a, &Listener::OnValue));
    EXPECT_EQ(onValue, nullptr);

    // Adding a delegate of another class to an empty event field is a bad cast.
    Delegate* other = Delegate::CreateForMethod(nullptr, a, ClassOf<Listener*>()->FindMethod("OnValue"));
    ManagedObject* exception = nullptr;
    try
    {
        EventAdd(onValue, other);
    }
    catch (const ManagedThrow& t)
    {
        exception = t.GetException();
    }
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(exception->GetClass()->GetName(), "InvalidCastException");
    EXPECT_EQ(onValue, nullptr);
}

TEST(ManagedDelegates, StaticAndMethodBoundDelegates)
{
    RegisterOnce();
    g_StaticLog.clear();
    IntEvent* s1 = IntEvent::Create(&StaticHandler);
    IntEvent* s2 = IntEvent::Create(&StaticHandler);
    EXPECT_TRUE(s1->Equals(s2));
    EXPECT_EQ(s1->Invoke(9), -1);
    EXPECT_EQ(g_StaticLog, std::vector<int32_t>{9});

    std::vector<int32_t> log;
    Listener* l = MakeListener(4, &log);
    const Method* m = ClassOf<Listener*>()->FindMethod("OnValue");
    IntEvent* bound = IntEvent::CreateForMethod(l, m);
    EXPECT_EQ(bound->Invoke(2), 4);
    EXPECT_EQ(log, std::vector<int32_t>{402});
    EXPECT_FALSE(bound->Equals(IntEvent::Create(l, &Listener::OnValue))); // different callables

    Delegate* dynamic = Delegate::CreateForMethod(nullptr, l, m);
    int32_t arg = 3;
    void* args[] = {&arg};
    EXPECT_EQ(UnboxAs<int32_t>(dynamic->DynamicInvoke(args)), 4);
    EXPECT_EQ(log.back(), 403);

    // A method delegate made without a typed thunk still runs inside a typed invocation list.
    Delegate* untyped = Delegate::CreateForMethod(IntEvent::GetDelegateClass(), l, m);
    auto* mixed = static_cast<IntEvent*>(CombineDelegates(s1, untyped));
    EXPECT_EQ(mixed->Invoke(6), 4);
    EXPECT_EQ(log.back(), 406);
    EXPECT_EQ(g_StaticLog.back(), 6);

    // Combining delegates of different classes is refused.
    ManagedObject* exception = nullptr;
    try
    {
        CombineDelegates(s1, dynamic);
    }
    catch (const ManagedThrow& t)
    {
        exception = t.GetException();
    }
    ASSERT_NE(exception, nullptr);
    EXPECT_EQ(exception->GetClass()->GetName(), "ArgumentException");
}

// A delegate the bridge makes from a registered method is called by typed code through its typed
// form: it must be built as that form (or copied into it), never taken for it.
TEST(ManagedDelegates, MethodDelegatesReachTypedCodeAsTheTypedForm)
{
    RegisterOnce();
    std::vector<int32_t> log;
    Listener* l = MakeListener(5, &log);
    const Method* m = ClassOf<Listener*>()->FindMethod("OnValue");

    // A delegate class registered for a typed form allocates that form.
    Delegate* ofClass = Delegate::CreateForMethod(IntEvent::GetDelegateClass(), l, m);
    EXPECT_EQ(IntEvent::From(ofClass), dynamic_cast<IntEvent*>(ofClass));
    ASSERT_NE(dynamic_cast<IntEvent*>(ofClass), nullptr);

    // A plain one is copied into the typed form, keeping its class, target and method.
    Delegate* plain = Delegate::CreateForMethod(nullptr, l, m);
    ASSERT_EQ(dynamic_cast<IntEvent*>(plain), nullptr);
    IntEvent* typed = IntEvent::From(plain);
    ASSERT_NE(dynamic_cast<IntEvent*>(static_cast<Delegate*>(typed)), nullptr);
    EXPECT_TRUE(typed->Equals(plain));
    EXPECT_EQ(typed->Invoke(1), 5);
    EXPECT_EQ(log.back(), 501);
    EXPECT_EQ(IntEvent::From(nullptr), nullptr);

    // Entries of a typed combined delegate are of its form, and so is what removal leaves.
    IntEvent* s = IntEvent::Create(&StaticHandler);
    auto* combined = IntEvent::From(CombineDelegates(s, ofClass));
    for (int32_t i = 0; i < combined->GetInvocationCount(); ++i)
        EXPECT_NE(dynamic_cast<IntEvent*>(combined->GetInvocationEntry(i)), nullptr) << i;
    Delegate* left = RemoveDelegate(combined, s);
    EXPECT_NE(dynamic_cast<IntEvent*>(left), nullptr);
    EXPECT_EQ(IntEvent::From(left)->Invoke(2), 5);
    EXPECT_EQ(log.back(), 502);
}

TEST(ManagedCoroutines, MoveNextAndCurrentStepThroughTheBody)
{
    RegisterOnce();
    auto* w = New<Walker>();
    ScriptCoroutine c = w->Walk(3);
    CoroutineEnumerator* e = c.GetEnumerator();
    EXPECT_EQ(w->m_Steps, 0); // nothing runs before the first MoveNext
    std::vector<int32_t> seen;
    while (e->MoveNext())
        seen.push_back(UnboxAs<int32_t>(e->GetCurrent()));
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_TRUE(e->IsFinished());
    EXPECT_FALSE(e->MoveNext()); // stays finished
    EXPECT_EQ(e->GetCurrent(), nullptr);

    // The enumerator is an IEnumerator to the engine: its class implements the interface and
    // the interface methods resolve to its own.
    EXPECT_TRUE(e->GetClass()->IsSubclassOf(GetCorlibClasses().enumerator));
    ManagedObject* viaMethod = nullptr;
    ManagedObject* exception = nullptr;
    int32_t count = 2;
    void* args[] = {&count};
    viaMethod = Invoke(ClassOf<Walker*>()->FindMethod("Walk"), w, args, &exception);
    ASSERT_NE(viaMethod, nullptr);
    EXPECT_EQ(ClassOf<Walker*>()->FindMethod("Walk")->GetReturnType().GetClass(), GetCorlibClasses().enumerator);
    int steps = 0;
    while (EnumeratorMoveNext(viaMethod))
    {
        EXPECT_EQ(UnboxAs<int32_t>(EnumeratorCurrent(viaMethod)), steps);
        ++steps;
    }
    EXPECT_EQ(steps, 2);
}

TEST(ManagedCoroutines, NestedEnumeratorsAndExceptions)
{
    RegisterOnce();
    auto* w = New<Walker>();
    CoroutineEnumerator* e = w->Nested().GetEnumerator();
    ASSERT_TRUE(e->MoveNext());
    EXPECT_EQ(e->GetCurrent(), nullptr);
    ASSERT_TRUE(e->MoveNext());
    ManagedObject* inner = e->GetCurrent();
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(inner->GetClass(), e->GetClass()); // the yielded value is the nested enumerator
    EXPECT_FALSE(e->MoveNext());

    CoroutineEnumerator* failing = w->Failing().GetEnumerator();
    ASSERT_TRUE(failing->MoveNext());
    ManagedObject* caught = nullptr;
    try
    {
        failing->MoveNext();
    }
    catch (const ManagedThrow& t)
    {
        caught = t.GetException();
    }
    ASSERT_NE(caught, nullptr);
    EXPECT_EQ(DescribeException(caught), "System.InvalidOperationException: broken step");
    EXPECT_TRUE(failing->IsFinished());

    // Through the invoke boundary the exception lands in the slot instead.
    CoroutineEnumerator* again = w->Failing().GetEnumerator();
    const Method* moveNext = ClassOf<CoroutineEnumerator*>()->FindMethod("MoveNext");
    ManagedObject* slot = nullptr;
    Invoke(moveNext, again, nullptr, &slot);
    EXPECT_EQ(slot, nullptr);
    Invoke(moveNext, again, nullptr, &slot);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(slot->GetClass()->GetName(), "InvalidOperationException");

    EXPECT_THROW(e->Reset(), ManagedThrow);
}

TEST(ManagedCoroutines, FrameLocalsSurviveCollectionsWhileSuspended)
{
    RegisterOnce();
    int64_t seen = 0;
    uint32_t handle = kNoGCHandle;
    std::thread t([&] {
        AttachCurrentThread();
        auto* w = New<Walker>();
        handle = NewStrongHandle(w->KeepsLocals(&seen).GetEnumerator());
        static_cast<CoroutineEnumerator*>(GetHandleTarget(handle))->MoveNext();
        DetachCurrentThread();
    });
    t.join();
    for (int i = 0; i < 3; ++i)
        CollectGarbage();
    std::thread churn([] {
        AttachCurrentThread();
        for (int i = 0; i < 100000; ++i)
            New<Payload>()->m_Marker = -1;
        DetachCurrentThread();
    });
    churn.join();
    CollectGarbage();
    auto* e = static_cast<CoroutineEnumerator*>(GetHandleTarget(handle));
    EXPECT_FALSE(e->MoveNext());
    EXPECT_EQ(seen, 777);
    FreeHandle(handle);
}

namespace
{
std::atomic<int> g_FrameLocalsDestroyed{0};
struct CountsDestruction
{
    ~CountsDestruction() { g_FrameLocalsDestroyed.fetch_add(1); }
};
class Abandoned : public ManagedObject
{
public:
    ScriptCoroutine Run()
    {
        CountsDestruction guard;
        for (;;)
            co_yield nullptr;
    }
};
} // namespace

TEST(ManagedCoroutines, AnAbandonedCoroutineIsDestroyedWhenItsEnumeratorIsCollected)
{
    const Registered& r = SetUpTestRuntime();
    static bool registered = false;
    if (!registered)
    {
        registered = true;
        DefineClass<Abandoned>(r.image, "Tests", "Abandoned");
    }
    std::thread t([] {
        AttachCurrentThread();
        for (int i = 0; i < 4; ++i)
        {
            CoroutineEnumerator* e = New<Abandoned>()->Run().GetEnumerator();
            e->MoveNext();
            e->MoveNext();
        }
        // Disposing ends a coroutine at once.
        CoroutineEnumerator* disposed = New<Abandoned>()->Run().GetEnumerator();
        disposed->MoveNext();
        int before = g_FrameLocalsDestroyed.load();
        disposed->Dispose();
        EXPECT_EQ(g_FrameLocalsDestroyed.load(), before + 1);
        EXPECT_FALSE(disposed->MoveNext());
        DetachCurrentThread();
    });
    t.join();
    for (int attempt = 0; attempt < 20 && g_FrameLocalsDestroyed.load() < 5; ++attempt)
    {
        CollectGarbage();
        WaitForPendingFinalizers();
    }
    EXPECT_EQ(g_FrameLocalsDestroyed.load(), 5);
}
