// Engine-like start-up of the scene world tests, once per process.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/BehaviourManager.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Utilities/Word.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/EngineApi.h"
#include "scripting/engine/tests/scenes/SceneWorldSupport.h"
#include "serialization/PersistentManager.h"

namespace
{

const char* const kScenePaths[kSceneWorldBuildScenes] = {"Assets/Scenes/Main.vivov", "Assets/Scenes/Forest.vivov",
                                                         "Assets/Scenes/Beach.vivov"};

int BuildSceneCount()
{
    return kSceneWorldBuildScenes;
}

bool BuildSceneAt(int index, core::string& path, core::string& levelFile)
{
    if (index < 0 || index >= kSceneWorldBuildScenes)
        return false;
    path = kScenePaths[index];
    levelFile = FormatString("level%d", index);
    return true;
}

int BuildSceneIndexOfName(const char* name)
{
    const std::string text = name != nullptr ? name : "";
    for (int i = 0; i < kSceneWorldBuildScenes; ++i)
    {
        const std::string path = kScenePaths[i];
        const size_t slash = path.rfind('/');
        const std::string file = path.substr(slash + 1, path.rfind('.') - slash - 1);
        if (text == path || text == file)
            return i;
    }
    return -1;
}

class SceneWorldEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // The loading thread logs too; its entries are not the tests' concern.
        TestLog::SetMainThreadOnly(true);
        TestStartup startup;
        startup.setMainThread = true;
        startup.staticInitializers = {&RegisterMessageStaticInit, &RegisterTransformDispatchStaticInit};
        startup.jobWorkers = 1;
        startup.bindClasses = [] {
            BindGameObjectClasses();
            BindTransformClasses();
            BindTagManagerClass();
            BindInputManagerClass();
            BindBehaviourClasses();
            BindScriptingNativeClasses();
            BindMonoClasses();
            BindResourceManagerClass();
        };
        startup.buildMessageSupportTable = true;
        StartTestEngine(startup);
        CreateTestTagManager();
        VivovEngine::RegisterEngineApiClasses();
        RegisterMonoScriptClasses();
        const char* argv[] = {"engine_scene_world_tests"};
        InitializeScriptingRuntime("", "", 1, argv);
        VivovEngine::RegisterEngineApiInternalCalls();

        char folder[] = "/tmp/vivov-scene-world-XXXXXX";
        const char* made = mkdtemp(folder);
        ASSERT_NE(made, nullptr);
        m_DataFolder = made;
        CreatePersistentManager();
        GetPersistentManager().SetDataFolder(made);
        CreateSceneManager();
        SceneBuildInfoProvider provider;
        provider.sceneCount = &BuildSceneCount;
        provider.sceneAt = &BuildSceneAt;
        provider.sceneIndexOfName = &BuildSceneIndexOfName;
        GetSceneManager().SetBuildInfoProvider(provider);
        GetSceneManager().CreateInitialScene();
    }
    void TearDown() override
    {
        // The loading thread ends before the process does; the data folder goes with the run.
        DestroyPreloadManager();
        std::error_code ignored;
        std::filesystem::remove_all(m_DataFolder, ignored);
    }

private:
    std::string m_DataFolder;
};

::testing::Environment* const g_Environment = ::testing::AddGlobalTestEnvironment(new SceneWorldEnvironment);
} // namespace

SceneWorldLogCapture::SceneWorldLogCapture()
{
    TestLog::Open();
}

SceneWorldLogCapture::~SceneWorldLogCapture()
{
    TestLog::Close();
}

size_t SceneWorldLogCapture::Count(const std::string& text) const
{
    return TestLog::Count(text);
}

const std::vector<SceneWorldLogEntry>& SceneWorldLogCapture::Entries() const
{
    return TestLog::Entries();
}

void SceneWorldFrame()
{
    GetPreloadManager().UpdatePreloading();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
