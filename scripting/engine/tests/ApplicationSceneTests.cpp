// vivov: own unit (its file-scope names clash with other test files in a batch)
// The synchronization context, the application's quit question and log handlers, asynchronous
// operations and the scene manager (over a recording stand-in of the engine's scene calls).

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/managed/InternalCalls.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/Application.h"
#include "scripting/engine/SceneManagement.h"
#include "scripting/engine/SynchronizationContext.h"
#include "scripting/engine/tests/EngineApiTestSupport.h"

using namespace VivovEngine;
using namespace VivovEngine::SceneManagement;
using Managed::ManagedObject;
using Managed::String;

namespace
{
std::vector<std::string> g_Calls;

void Record(ManagedObject* state)
{
    g_Calls.push_back(Managed::ToUTF8(static_cast<String*>(state)));
}

VivovSynchronizationContext* g_Context = nullptr;
void PostsMore(ManagedObject*)
{
    g_Calls.push_back("first");
    g_Context->Post(SendOrPostCallback::Create(&Record), String::New("posted-during-run"));
}
} // namespace

TEST(SynchronizationContextTest, WorkPostedFromAWorkerRunsAtTheNextExecuteTasks)
{
    g_Calls.clear();
    VivovSynchronizationContext::InitializeSynchronizationContext();
    VivovSynchronizationContext* context = VivovSynchronizationContext::Current();
    ASSERT_NE(context, nullptr);
    // A second initialisation keeps the installed context.
    VivovSynchronizationContext::InitializeSynchronizationContext();
    EXPECT_EQ(VivovSynchronizationContext::Current(), context);

    std::thread worker([context] {
        Managed::ThreadAttachScope attach;
        context->CreateCopy()->Post(SendOrPostCallback::Create(&Record), String::New("from-worker"));
    });
    worker.join();
    context->Post(SendOrPostCallback::Create(&Record), String::New("from-main"));
    EXPECT_TRUE(g_Calls.empty());
    VivovSynchronizationContext::ExecuteTasks();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"from-worker", "from-main"}));

    // Work posted by running work waits for the next pass.
    g_Calls.clear();
    g_Context = context;
    context->Post(SendOrPostCallback::Create(&PostsMore), nullptr);
    VivovSynchronizationContext::ExecuteTasks();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"first"}));
    VivovSynchronizationContext::ExecuteTasks();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"first", "posted-during-run"}));
}

TEST(SynchronizationContextTest, SendRunsInlineOnTheMainThreadAndWaitsElsewhere)
{
    g_Calls.clear();
    VivovSynchronizationContext::InitializeSynchronizationContext();
    VivovSynchronizationContext* context = VivovSynchronizationContext::Current();
    context->Send(SendOrPostCallback::Create(&Record), String::New("inline"));
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"inline"}));

    std::atomic<bool> returned{false};
    std::thread sender([context, &returned] {
        Managed::ThreadAttachScope attach;
        context->Send(SendOrPostCallback::Create(&Record), String::New("sent"));
        returned = true;
    });
    while (!context->HasPendingTasks())
        std::this_thread::yield();
    EXPECT_FALSE(returned.load());
    while (!returned.load())
        VivovSynchronizationContext::ExecuteTasks();
    sender.join();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"inline", "sent"}));
}

namespace
{
void Fails(ManagedObject*)
{
    g_Calls.push_back("fails");
    Managed::RaiseInvalidOperation("queued work failed");
}
} // namespace

TEST(SynchronizationContextTest, FailingWorkIsLoggedAndNeitherStopsTheQueueNorStrandsASender)
{
    g_Calls.clear();
    VivovSynchronizationContext::InitializeSynchronizationContext();
    VivovSynchronizationContext* context = VivovSynchronizationContext::Current();
    context->Post(SendOrPostCallback::Create(&Fails), nullptr);
    context->Post(SendOrPostCallback::Create(&Record), String::New("after"));
    {
        EngineApiLogCapture capture;
        VivovSynchronizationContext::ExecuteTasks();
        ASSERT_EQ(capture.Entries().size(), 1u);
        EXPECT_EQ(capture.Entries()[0].exceptionClass, "InvalidOperationException");
    }
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"fails", "after"}));

    // A sender on another thread whose work fails is released all the same.
    std::atomic<bool> returned{false};
    std::thread sender([context, &returned] {
        Managed::ThreadAttachScope attach;
        context->Send(SendOrPostCallback::Create(&Fails), nullptr);
        returned = true;
    });
    while (!context->HasPendingTasks())
        std::this_thread::yield();
    {
        EngineApiLogCapture capture;
        VivovSynchronizationContext::ExecuteTasks();
    }
    sender.join();
    EXPECT_TRUE(returned.load());
    EXPECT_FALSE(context->HasPendingTasks());
}

TEST(SynchronizationContextTest, PendingTasksWaitForTrackedOperations)
{
    VivovSynchronizationContext::InitializeSynchronizationContext();
    VivovSynchronizationContext* context = VivovSynchronizationContext::Current();
    EXPECT_TRUE(VivovSynchronizationContext::ExecutePendingTasks(0));
    context->OperationStarted();
    EXPECT_FALSE(VivovSynchronizationContext::ExecutePendingTasks(2));
    context->OperationCompleted();
    EXPECT_TRUE(VivovSynchronizationContext::ExecutePendingTasks(0));
    // A thread without the context has nothing pending.
    bool answer = false;
    std::thread other([&answer] { answer = VivovSynchronizationContext::ExecutePendingTasks(0); });
    other.join();
    EXPECT_TRUE(answer);
}

namespace
{
bool AnswerTrue()
{
    g_Calls.push_back("true");
    return true;
}
bool AnswerFalse()
{
    g_Calls.push_back("false");
    return false;
}
bool AnswerThrows()
{
    g_Calls.push_back("throws");
    Managed::RaiseInvalidOperation("handler failed");
}
void MainLog(String* message, String*, LogType)
{
    g_Calls.push_back("main:" + Managed::ToUTF8(message));
}
void AnyLog(String* message, String*, LogType)
{
    g_Calls.push_back("any:" + Managed::ToUTF8(message));
}
int g_LogCallbackDefined = 0;
void RecordLogCallbackDefined(bool)
{
    ++g_LogCallbackDefined;
}
} // namespace

TEST(ApplicationTest, WantsToQuitStopsAtTheFirstFalse)
{
    g_Calls.clear();
    Application::wantsToQuit = nullptr;
    EXPECT_TRUE(Application::Internal_ApplicationWantsToQuit());

    Managed::EventAdd(Application::wantsToQuit, Application::WantsToQuitCallback::Create(&AnswerTrue));
    Managed::EventAdd(Application::wantsToQuit, Application::WantsToQuitCallback::Create(&AnswerFalse));
    Managed::EventAdd(Application::wantsToQuit, Application::WantsToQuitCallback::Create(&AnswerTrue));
    EXPECT_FALSE(Application::Internal_ApplicationWantsToQuit());
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"true", "false"}));

    // A throwing handler is logged and the question goes on.
    g_Calls.clear();
    Application::wantsToQuit = nullptr;
    Managed::EventAdd(Application::wantsToQuit, Application::WantsToQuitCallback::Create(&AnswerThrows));
    Managed::EventAdd(Application::wantsToQuit, Application::WantsToQuitCallback::Create(&AnswerTrue));
    {
        EngineApiLogCapture capture;
        EXPECT_TRUE(Application::Internal_ApplicationWantsToQuit());
        EXPECT_FALSE(capture.Entries().empty());
    }
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"throws", "true"}));
    Application::wantsToQuit = nullptr;
}

TEST(ApplicationTest, LogMessagesFromWorkerThreadsReachOnlyThreadedHandlers)
{
    // Stand in for the engine's forwarding switch while this test runs.
    const char* kSwitch = "VivovEngine.Application::SetLogCallbackDefined";
    Managed::InternalCallFn original = Managed::ResolveInternalCall(kSwitch);
    Managed::AddInternalCall(kSwitch, reinterpret_cast<const void*>(&RecordLogCallbackDefined));
    struct Restore
    {
        const char* name;
        Managed::InternalCallFn function;
        ~Restore()
        {
            if (function != nullptr)
                Managed::AddInternalCall(name, function);
        }
    } restore{kSwitch, original};
    g_Calls.clear();
    Application::mainThreadLogHandlers = nullptr;
    Application::anyThreadLogHandlers = nullptr;
    Application::add_logMessageReceived(Application::LogCallback::Create(&MainLog));
    Application::add_logMessageReceivedThreaded(Application::LogCallback::Create(&AnyLog));
    EXPECT_EQ(g_LogCallbackDefined, 2);

    Application::CallLogCallback(String::New("m"), String::Empty(), LogType::Log, true);
    Application::CallLogCallback(String::New("w"), String::Empty(), LogType::Log, false);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"main:m", "any:m", "any:w"}));

    // The single handler replaces its predecessor in both lists.
    g_Calls.clear();
    Application::mainThreadLogHandlers = nullptr;
    Application::anyThreadLogHandlers = nullptr;
    Application::SetSingleLogHandler(Application::LogCallback::Create(&MainLog), false);
    Application::SetSingleLogHandler(Application::LogCallback::Create(&AnyLog), true);
    Application::CallLogCallback(String::New("x"), String::Empty(), LogType::Log, true);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"any:x"}));
    Application::SetSingleLogHandler(nullptr, false);
    g_Calls.clear();
    Application::CallLogCallback(String::New("y"), String::Empty(), LogType::Log, true);
    EXPECT_TRUE(g_Calls.empty());
}

namespace
{
int32_t g_Platform = 0;
int32_t g_DeviceType = 0;
int32_t g_SceneCountQueries = 0;
int32_t StandInPlatform()
{
    return g_Platform;
}
int32_t StandInDeviceType()
{
    return g_DeviceType;
}
int32_t StandInSceneCountInBuildSettings()
{
    ++g_SceneCountQueries;
    return 3;
}

// Puts stand-ins in place of engine calls for one test and restores the originals after it.
class StandInCalls
{
public:
    void Replace(const char* name, const void* function)
    {
        m_Saved.push_back({name, Managed::ResolveInternalCall(name)});
        Managed::AddInternalCall(name, function);
    }
    ~StandInCalls()
    {
        for (auto it = m_Saved.rbegin(); it != m_Saved.rend(); ++it)
            if (it->second != nullptr)
                Managed::AddInternalCall(it->first, it->second);
    }

private:
    std::vector<std::pair<const char*, Managed::InternalCallFn>> m_Saved;
};
} // namespace

TEST(ApplicationTest, StreamedLevelIndexAndMobilePlatformRules)
{
    StandInCalls calls;
    calls.Replace("VivovEngine.SceneManagement.SceneManager::get_sceneCountInBuildSettings",
                  reinterpret_cast<const void*>(&StandInSceneCountInBuildSettings));
    calls.Replace("VivovEngine.Application::get_platform", reinterpret_cast<const void*>(&StandInPlatform));
    calls.Replace("VivovEngine.SystemInfo::GetDeviceType", reinterpret_cast<const void*>(&StandInDeviceType));

    g_SceneCountQueries = 0;
    EXPECT_FALSE(Application::CanStreamedLevelBeLoaded(-1));
    EXPECT_EQ(g_SceneCountQueries, 0);
    EXPECT_TRUE(Application::CanStreamedLevelBeLoaded(0));
    EXPECT_TRUE(Application::CanStreamedLevelBeLoaded(2));
    EXPECT_FALSE(Application::CanStreamedLevelBeLoaded(3));

    struct Case
    {
        int32_t platform;
        int32_t deviceType;
        bool mobile;
    };
    const Case cases[] = {
        {8, 3, true},   {11, 3, true},  {18, 1, true},  {19, 1, true}, {20, 1, true},
        {18, 2, false}, {20, 3, false}, {2, 1, false},  {7, 1, false},
    };
    for (const Case& c : cases)
    {
        g_Platform = c.platform;
        g_DeviceType = c.deviceType;
        EXPECT_EQ(Application::isMobilePlatform(), c.mobile) << "platform " << c.platform << ", device " << c.deviceType;
    }
    EXPECT_FALSE(Application::isEditor());
}

// ---- scenes ----------------------------------------------------------------------------------------

namespace
{
// A stand-in of the engine's scene list: loads append a scene unless refused.
struct FakeScenes
{
    std::vector<int32_t> handles{1};
    int32_t nextHandle = 10;
    bool refuse = false;
    bool appendNothing = false;
    int32_t lastBuildIndex = 0;
    bool lastMustComplete = false;
    LoadSceneParameters lastParameters;
} g_Scenes;

int32_t FakeSceneCount()
{
    return static_cast<int32_t>(g_Scenes.handles.size());
}
void FakeGetSceneAt(int32_t index, Scene* out)
{
    if (index >= 0 && index < FakeSceneCount())
        out->m_Handle = g_Scenes.handles[static_cast<size_t>(index)];
}
ManagedObject* FakeLoad(String*, int32_t buildIndex, LoadSceneParameters* parameters, bool mustCompleteNextFrame)
{
    g_Scenes.lastBuildIndex = buildIndex;
    g_Scenes.lastParameters = *parameters;
    g_Scenes.lastMustComplete = mustCompleteNextFrame;
    if (g_Scenes.refuse)
        return nullptr;
    if (!g_Scenes.appendNothing)
        g_Scenes.handles.push_back(g_Scenes.nextHandle++);
    return Managed::New<AsyncOperation>();
}

std::vector<std::pair<int32_t, LoadSceneMode>> g_Loaded;
void OnLoaded(Scene scene, LoadSceneMode mode)
{
    g_Loaded.emplace_back(scene.m_Handle, mode);
}

class SceneManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Managed::AddInternalCall("VivovEngine.SceneManagement.SceneManager::get_sceneCount", reinterpret_cast<const void*>(&FakeSceneCount));
        Managed::AddInternalCall("VivovEngine.SceneManagement.SceneManager::GetSceneAt_Injected", reinterpret_cast<const void*>(&FakeGetSceneAt));
        Managed::AddInternalCall("VivovEngine.SceneManagement.SceneManagerAPIInternal::LoadSceneAsyncNameIndexInternal_Injected",
                                 reinterpret_cast<const void*>(&FakeLoad));
        g_Scenes = FakeScenes();
        g_Loaded.clear();
    }
};
} // namespace

TEST_F(SceneManagerTest, LoadSceneReturnsTheAppendedSceneAndSceneLoadedFires)
{
    SceneManager::sceneLoaded = nullptr;
    SceneManager::add_sceneLoaded(SceneManager::SceneLoadedCallback::Create(&OnLoaded));

    Scene loaded = SceneManager::LoadScene(String::New("Forest"), LoadSceneMode::Additive);
    EXPECT_EQ(loaded.m_Handle, 10);
    EXPECT_EQ(g_Scenes.lastBuildIndex, -1);
    EXPECT_TRUE(g_Scenes.lastMustComplete);
    EXPECT_EQ(g_Scenes.lastParameters.loadSceneMode, LoadSceneMode::Additive);

    // The engine reports the finished load through the script entry point it finds by name.
    const Managed::Method* entry = Managed::OpenAssembly("VivovEngine.CoreModule.dll")
                                       ->FindClass("VivovEngine.SceneManagement", "SceneManager")
                                       ->FindMethod("Internal_SceneLoaded", 2);
    ASSERT_NE(entry, nullptr);
    LoadSceneMode mode = LoadSceneMode::Additive;
    void* args[] = {&loaded, &mode};
    ManagedObject* exception = nullptr;
    Managed::Invoke(entry, nullptr, args, &exception);
    EXPECT_EQ(exception, nullptr);
    ASSERT_EQ(g_Loaded.size(), 1u);
    EXPECT_EQ(g_Loaded[0].first, 10);
    EXPECT_EQ(g_Loaded[0].second, LoadSceneMode::Additive);
    SceneManager::remove_sceneLoaded(SceneManager::SceneLoadedCallback::Create(&OnLoaded));
    SceneManager::Internal_SceneLoaded(loaded, LoadSceneMode::Single);
    EXPECT_EQ(g_Loaded.size(), 1u);
}

TEST_F(SceneManagerTest, FailedSynchronousLoadReturnsNoSceneNotAnotherOne)
{
    g_Scenes.refuse = true;
    EXPECT_EQ(SceneManager::LoadScene(String::New("Missing")).m_Handle, 0);
    g_Scenes.refuse = false;
    g_Scenes.appendNothing = true;
    EXPECT_EQ(SceneManager::LoadScene(3).m_Handle, 0);
    EXPECT_EQ(g_Scenes.lastBuildIndex, 3);
    // Loads refused by the gate never reach the engine.
    SceneManager::s_AllowLoadScene = false;
    g_Scenes.appendNothing = false;
    EXPECT_EQ(SceneManager::LoadSceneAsync(String::New("Forest")), nullptr);
    EXPECT_EQ(g_Scenes.handles.size(), 1u);
    SceneManager::s_AllowLoadScene = true;
}

TEST(SceneTest, HandlesCompareByValue)
{
    Scene a{5};
    Scene b{5};
    Scene c{6};
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a != c);
    EXPECT_EQ(a.GetHashCode(), 5);
    EXPECT_TRUE(a.Equals(Managed::Box(b)));
    EXPECT_FALSE(a.Equals(Managed::Box(int32_t{5})));
    EXPECT_FALSE(a.Equals(nullptr));
}

namespace
{
bool g_OperationDone = false;
bool FakeIsDone(ManagedObject*)
{
    return g_OperationDone;
}
void OnCompleted(AsyncOperation*)
{
    g_Calls.push_back("completed");
}
void OnCompletedSecond(AsyncOperation*)
{
    g_Calls.push_back("second");
}
} // namespace

TEST(AsyncOperationTest, HandlersRunOnceInOrderAndLateHandlersRunAtOnce)
{
    Managed::AddInternalCall("VivovEngine.AsyncOperation::get_isDone", reinterpret_cast<const void*>(&FakeIsDone));
    g_Calls.clear();
    g_OperationDone = false;
    AsyncOperation* operation = Managed::New<AsyncOperation>();
    operation->add_completed(AsyncOperation::CompletedCallback::Create(&OnCompleted));
    operation->add_completed(AsyncOperation::CompletedCallback::Create(&OnCompletedSecond));
    operation->add_completed(AsyncOperation::CompletedCallback::Create(&OnCompleted));
    operation->remove_completed(AsyncOperation::CompletedCallback::Create(&OnCompleted));
    EXPECT_TRUE(g_Calls.empty());
    operation->InvokeCompletionEvent();
    operation->InvokeCompletionEvent();
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"completed", "second"}));

    g_Calls.clear();
    g_OperationDone = true;
    operation->add_completed(AsyncOperation::CompletedCallback::Create(&OnCompleted));
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"completed"}));
    EXPECT_EQ(operation->m_completeCallback, nullptr);
    EXPECT_EQ(ExceptionClassName(CatchScriptException([&] { operation->add_completed(nullptr); })), "System.NullReferenceException");
}
