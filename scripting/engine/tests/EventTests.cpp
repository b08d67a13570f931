// vivov: own unit (its file-scope names clash with other test files in a batch)
// Serializable events: persistent listeners before runtime ones, stored arguments, destroyed
// targets, what stored data may name, removal and changes during an invocation.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/managed/Registration.h"
#include "platform/managed/Corlib.h"
#include "scripting/engine/DelegateHelpers.h"
#include "scripting/engine/Events.h"
#include "scripting/engine/tests/EngineApiTestSupport.h"

using namespace VivovEngine::Events;
using Managed::ManagedObject;
using Managed::String;

namespace
{
std::vector<std::string> g_Calls;
int g_Alive = 0;

class Listener : public VivovEngine::Object
{
public:
    using Super = VivovEngine::Object;
    std::string tag;
    void OnFired() { g_Calls.push_back(tag + ".OnFired"); }
    void SetCount(int32_t n) { g_Calls.push_back(tag + ".SetCount(" + std::to_string(n) + ")"); }
    void SetLabel(String* s) { g_Calls.push_back(tag + ".SetLabel(" + Managed::ToUTF8(s) + ")"); }
    void Hidden() { g_Calls.push_back(tag + ".Hidden"); }
    void TakesObject(ManagedObject*) { g_Calls.push_back(tag + ".TakesObject"); }

    static Listener* Make(const char* tag)
    {
        Listener* l = Managed::New<Listener>();
        l->tag = tag;
        l->m_CachedPtr = &g_Alive;
        return l;
    }
};

// A plain script object target: never counts as destroyed.
class Helper : public ManagedObject
{
public:
    void Run() { g_Calls.push_back("helper"); }
};

void RegisterListener()
{
    static bool s_Done = [] {
        Managed::Image* image = Managed::CreateImage("VivovGame.dll");
        Managed::DefineClass<Listener>(image, "EventTests", "Listener")
            .Method("OnFired", &Listener::OnFired)
            .Method("SetCount", &Listener::SetCount)
            .Method("SetLabel", &Listener::SetLabel)
            .Method("Hidden", &Listener::Hidden, Managed::kMethodPrivate)
            .Method("TakesObject", &Listener::TakesObject);
        Managed::DefineClass<Helper>(image, "EventTests", "Helper");
        return true;
    }();
    (void)s_Done;
}

VivovEventPersistentCall* Stored(VivovEngine::Object* target, const char* method, VivovEventListenerMode mode)
{
    VivovEventPersistentCall* call = VivovEventPersistentCall::Create();
    call->m_Target = target;
    call->m_MethodName = String::New(method);
    call->m_Mode = mode;
    return call;
}

void Runtime1()
{
    g_Calls.push_back("runtime1");
}
void Runtime2()
{
    g_Calls.push_back("runtime2");
}

class EventTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterListener();
        g_Calls.clear();
    }
};
} // namespace

TEST_F(EventTest, PersistentListenersRunBeforeRuntimeListenersInTheirOrder)
{
    VivovEvent* e = VivovEvent::Create();
    e->AddListener(VivovEventCallback::Create(&Runtime2));
    Listener* a = Listener::Make("a");
    Listener* b = Listener::Make("b");
    e->AddPersistentListener(Stored(a, "OnFired", VivovEventListenerMode::NoArgument));
    e->AddListener(VivovEventCallback::Create(&Runtime1));
    e->AddPersistentListener(Stored(b, "OnFired", VivovEventListenerMode::EventArguments));
    e->AddListener(VivovEventCallback::Create(&Runtime1));

    e->Invoke();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"a.OnFired", "b.OnFired", "runtime2", "runtime1", "runtime1"}));
}

TEST_F(EventTest, DestroyedTargetsAreSkippedAndOthersStillRun)
{
    VivovEvent* e = VivovEvent::Create();
    Listener* gone = Listener::Make("gone");
    Listener* kept = Listener::Make("kept");
    e->AddPersistentListener(Stored(gone, "OnFired", VivovEventListenerMode::NoArgument));
    e->AddPersistentListener(Stored(kept, "OnFired", VivovEventListenerMode::NoArgument));
    Listener* runtimeGone = Listener::Make("runtimeGone");
    e->AddListener(VivovEventCallback::Create(runtimeGone, &Listener::OnFired));
    Helper* helper = Managed::New<Helper>();
    e->AddListener(VivovEventCallback::Create(helper, &Helper::Run));

    e->Invoke();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"gone.OnFired", "kept.OnFired", "runtimeGone.OnFired", "helper"}));

    // Resolved entries stay, but a target destroyed afterwards is skipped at each invocation.
    g_Calls.clear();
    gone->m_CachedPtr = nullptr;
    runtimeGone->m_CachedPtr = nullptr;
    e->Invoke();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"kept.OnFired", "helper"}));
}

TEST_F(EventTest, StoredCallsNameOnlyPublicInstanceMethods)
{
    VivovEvent* e = VivovEvent::Create();
    Listener* a = Listener::Make("a");
    e->AddPersistentListener(Stored(a, "Hidden", VivovEventListenerMode::NoArgument));
    e->AddPersistentListener(Stored(a, "NoSuchMethod", VivovEventListenerMode::NoArgument));
    e->AddPersistentListener(Stored(a, "", VivovEventListenerMode::NoArgument));
    e->AddPersistentListener(Stored(a, "OnFired", static_cast<VivovEventListenerMode>(9)));
    VivovEventPersistentCall* off = Stored(a, "OnFired", VivovEventListenerMode::NoArgument);
    off->m_CallState = 0;
    e->AddPersistentListener(off);
    // An integer listener needs an integer parameter: an object parameter does not fit.
    e->AddPersistentListener(Stored(a, "TakesObject", VivovEventListenerMode::IntArgument));
    VivovEventPersistentCall* on = Stored(a, "OnFired", VivovEventListenerMode::NoArgument);
    on->m_CallState = 1;
    e->AddPersistentListener(on);

    e->Invoke();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"a.OnFired"}));
}

TEST_F(EventTest, StoredArgumentsArePassedWhateverTheEventPasses)
{
    Listener* a = Listener::Make("a");
    VivovEventPersistentCall* count = Stored(a, "SetCount", VivovEventListenerMode::IntArgument);
    count->m_Arguments->m_IntArgument = 7;
    VivovEventPersistentCall* label = Stored(a, "SetLabel", VivovEventListenerMode::StringArgument);
    label->m_Arguments->m_StringArgument = String::New("stored");

    auto* ints = VivovEventOf<int32_t>::Create();
    ints->AddPersistentListener(count);
    ints->AddPersistentListener(label);
    ints->AddListener(VivovEventOf<int32_t>::Callback::Create(a, &Listener::SetCount));
    ints->Invoke(42);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"a.SetCount(7)", "a.SetLabel(stored)", "a.SetCount(42)"}));

    // The same stored integer listener on a float event still gets its integer.
    g_Calls.clear();
    auto* floats = VivovEventOf<float>::Create();
    floats->AddPersistentListener(count);
    floats->Invoke(1.5f);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"a.SetCount(7)"}));
}

TEST_F(EventTest, RemoveListenerTakesOnlyMatchingRuntimeEntries)
{
    VivovEvent* e = VivovEvent::Create();
    Listener* a = Listener::Make("a");
    Listener* b = Listener::Make("b");
    e->AddPersistentListener(Stored(a, "OnFired", VivovEventListenerMode::NoArgument));
    e->AddListener(VivovEventCallback::Create(a, &Listener::OnFired));
    e->AddListener(VivovEventCallback::Create(b, &Listener::OnFired));
    e->AddListener(VivovEventCallback::Create(a, &Listener::OnFired));

    e->RemoveListener(VivovEventCallback::Create(a, &Listener::OnFired));
    e->Invoke();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"a.OnFired", "b.OnFired"}));

    g_Calls.clear();
    e->RemoveAllListeners();
    e->Invoke();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"a.OnFired"}));

    Managed::Exception* error = CatchScriptException([&] { e->RemoveListener(nullptr); });
    EXPECT_EQ(ExceptionClassName(error), "System.NullReferenceException");
}

namespace
{
VivovEvent* g_Reentrant = nullptr;
void AddsAnother()
{
    g_Calls.push_back("adds");
    g_Reentrant->AddListener(VivovEventCallback::Create(&Runtime2));
}
} // namespace

TEST_F(EventTest, ListenerAddedDuringAnInvocationRunsNextTime)
{
    g_Reentrant = VivovEvent::Create();
    g_Reentrant->AddListener(VivovEventCallback::Create(&AddsAnother));
    g_Reentrant->Invoke();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"adds"}));
    g_Calls.clear();
    g_Reentrant->Invoke();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"adds", "runtime2"}));
}

TEST_F(EventTest, NullRuntimeListenerRaisesWhenReachedAfterEarlierOnesRan)
{
    VivovEvent* e = VivovEvent::Create();
    e->AddListener(VivovEventCallback::Create(&Runtime1));
    e->AddListener(nullptr);
    e->AddListener(VivovEventCallback::Create(&Runtime2));
    Managed::Exception* error = CatchScriptException([&] { e->Invoke(); });
    EXPECT_EQ(ExceptionClassName(error), "System.NullReferenceException");
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"runtime1"}));
}

TEST_F(EventTest, TypedCallChecksItsArgumentArray)
{
    Listener* a = Listener::Make("a");
    auto* call = VivovEventDelegateCallOf<int32_t>::Create(a, Managed::ManagedClassOf<Listener>::Get()->FindMethod("SetCount", 1));
    auto empty = Managed::ArrayOf<ManagedObject*>::New(0);
    EXPECT_EQ(ExceptionClassName(CatchScriptException([&] { call->Invoke(empty); })), "System.ArgumentException");
    auto wrong = Managed::ArrayOf<ManagedObject*>::New(1);
    wrong->GetUnchecked(0) = Managed::Box(1.5f);
    Managed::Exception* error = CatchScriptException([&] { call->Invoke(wrong); });
    EXPECT_EQ(ExceptionClassName(error), "System.ArgumentException");
    EXPECT_NE(ExceptionMessage(error).find("System.Single"), std::string::npos);
    EXPECT_NE(ExceptionMessage(error).find("System.Int32"), std::string::npos);
    // A wrong argument raises even when the target is gone.
    a->m_CachedPtr = nullptr;
    EXPECT_EQ(ExceptionClassName(CatchScriptException([&] { call->Invoke(wrong); })), "System.ArgumentException");
    auto nullValue = Managed::ArrayOf<ManagedObject*>::New(1);
    a->m_CachedPtr = &g_Alive;
    EXPECT_EQ(ExceptionClassName(CatchScriptException([&] { call->Invoke(nullValue); })), "System.NullReferenceException");
    auto good = Managed::ArrayOf<ManagedObject*>::New(1);
    good->GetUnchecked(0) = Managed::Box(int32_t{3});
    call->Invoke(good);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"a.SetCount(3)"}));
}

TEST_F(EventTest, TypeNamesLoseTheirAssemblyVersionParts)
{
    struct Case
    {
        const char* stored;
        const char* tidy;
    };
    const Case cases[] = {
        {"VivovEngine.GameObject, VivovEngine.CoreModule, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null",
         "VivovEngine.GameObject, VivovEngine"},
        {"Game.Door, VivovGame, Culture=neutral", "Game.Door, VivovGame"},
        {"Game.Door", "Game.Door"},
        {"", ""},
    };
    for (const Case& c : cases)
    {
        VivovEventArgumentCache* cache = Managed::New<VivovEventArgumentCache>();
        cache->m_ObjectArgumentAssemblyTypeName = String::New(c.stored);
        cache->OnAfterDeserialize();
        EXPECT_EQ(Managed::ToUTF8(cache->m_ObjectArgumentAssemblyTypeName), c.tidy) << c.stored;
    }
}

TEST_F(EventTest, ObjectArgumentOfTheWrongTypeIsPassedAsNull)
{
    Listener* a = Listener::Make("a");
    Listener* argument = Listener::Make("arg");
    VivovEventPersistentCall* call = Stored(a, "TakesObject", VivovEventListenerMode::ObjectArgument);
    call->m_Arguments->m_ObjectArgument = argument;
    call->m_Arguments->m_ObjectArgumentAssemblyTypeName = String::New("EventTests.Listener, VivovGame");
    VivovEvent* e = VivovEvent::Create();
    e->AddPersistentListener(call);
    e->Invoke();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"a.TakesObject"}));
}

namespace
{
// Stored integer calls on classes whose method of that name is overloaded or hidden.
class Counter : public VivovEngine::Object
{
public:
    using Super = VivovEngine::Object;
    void SetInt(int32_t n) { g_Calls.push_back("Counter.Set(int " + std::to_string(n) + ")"); }
};

class OverloadedCounter : public Counter
{
public:
    using Super = Counter;
    void SetObject(ManagedObject*) { g_Calls.push_back("Overloaded.Set(object)"); }
    void SetInt(int32_t n) { g_Calls.push_back("Overloaded.Set(int " + std::to_string(n) + ")"); }
};

// Only an object overload here: an integer call passes it by for the base class's Set(int).
class ObjectOnlyCounter : public Counter
{
public:
    using Super = Counter;
    void SetObject(ManagedObject*) { g_Calls.push_back("ObjectOnly.Set(object)"); }
};

void RegisterCounters()
{
    static bool s_Done = [] {
        Managed::Image* image = Managed::CreateImage("EventTests-Counters.dll");
        Managed::DefineClass<Counter>(image, "EventTests", "Counter").Method("Set", &Counter::SetInt);
        // The object overload is declared first: the integer one must still win for an integer.
        Managed::DefineClass<OverloadedCounter>(image, "EventTests", "OverloadedCounter")
            .Method("Set", &OverloadedCounter::SetObject)
            .Method("Set", &OverloadedCounter::SetInt);
        Managed::DefineClass<ObjectOnlyCounter>(image, "EventTests", "ObjectOnlyCounter").Method("Set", &ObjectOnlyCounter::SetObject);
        return true;
    }();
    (void)s_Done;
}

template<class T>
T* MakeCounter()
{
    T* c = Managed::New<T>();
    c->m_CachedPtr = &g_Alive;
    return c;
}
} // namespace

TEST_F(EventTest, StoredIntegerCallPicksTheIntegerOverloadOrTheBaseClassOne)
{
    RegisterCounters();
    VivovEvent* e = VivovEvent::Create();
    VivovEventPersistentCall* overloaded = Stored(MakeCounter<OverloadedCounter>(), "Set", VivovEventListenerMode::IntArgument);
    overloaded->m_Arguments->m_IntArgument = 4;
    VivovEventPersistentCall* objectOnly = Stored(MakeCounter<ObjectOnlyCounter>(), "Set", VivovEventListenerMode::IntArgument);
    objectOnly->m_Arguments->m_IntArgument = 5;
    e->AddPersistentListener(overloaded);
    e->AddPersistentListener(objectOnly);
    e->Invoke();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"Overloaded.Set(int 4)", "Counter.Set(int 5)"}));
}

TEST_F(EventTest, DelegatesFromMethodDescriptionsBindOnlyToFittingTargets)
{
    using namespace VivovEngine;
    Listener* a = Listener::Make("a");
    ManagedObject* onFired = Managed::ManagedClassOf<Listener>::Get()->FindMethod("OnFired", 0)->GetReflectionObject();
    ManagedObject* callbackType = Managed::GetCorlibClasses().multicastDelegate->GetTypeObject();

    VivovEventCallback* callback = VivovEventCallback::From(DelegateExtensions::CreateDelegate(onFired, callbackType, a));
    callback->Invoke();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"a.OnFired"}));
    EXPECT_EQ(DelegateExtensions::GetMethodInfo(callback), onFired);
    // A delegate made from the description is removed like the one the event made itself.
    VivovEvent* e = VivovEvent::Create();
    e->AddListener(VivovEventCallback::CreateForMethod(a, Managed::MethodFromReflectionObject(onFired)));
    e->RemoveListener(callback);
    g_Calls.clear();
    e->Invoke();
    EXPECT_TRUE(g_Calls.empty());

    auto kind = [](auto&& f) { return ExceptionClassName(CatchScriptException(f)); };
    EXPECT_EQ(kind([&] { DelegateExtensions::GetMethodInfo(nullptr); }), "System.NullReferenceException");
    EXPECT_EQ(kind([&] { DelegateExtensions::CreateDelegate(nullptr, callbackType, a); }), "System.ArgumentNullException");
    EXPECT_EQ(kind([&] { DelegateExtensions::CreateDelegate(onFired, nullptr, a); }), "System.ArgumentNullException");
    // Not a delegate type; an instance method without a target or with a target of another class.
    ManagedObject* stringType = Managed::GetCorlibClasses().string->GetTypeObject();
    EXPECT_EQ(kind([&] { DelegateExtensions::CreateDelegate(onFired, stringType, a); }), "System.ArgumentException");
    EXPECT_EQ(kind([&] { DelegateExtensions::CreateDelegate(onFired, callbackType, nullptr); }), "System.ArgumentException");
    EXPECT_EQ(kind([&] { DelegateExtensions::CreateDelegate(onFired, callbackType, Managed::New<Helper>()); }), "System.ArgumentException");
    EXPECT_EQ(kind([&] { DelegateFactory::CreateDelegate(callbackType, onFired); }), "System.ArgumentException");
}
