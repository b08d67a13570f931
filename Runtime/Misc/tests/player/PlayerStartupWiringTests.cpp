// What the player's start-up wires between subsystems: the graphics-jobs sync entries the device's
// start-up hands to the player loop, and the script asset made for a script class that has none.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ImageEffects.h"
#include "Runtime/Camera/RenderLoops/CameraRenderLoop.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerLoopCallbacks.h"
#include "Runtime/Misc/tests/player/PlayerTestSupport.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingObjectOperations.h"
#include "Runtime/Scripting/CoreModuleClasses.h"
#include "platform/managed/Registration.h"

namespace
{
const char* const kTransformOnly[] = {"Transform", nullptr};
const char* const kWithCamera[] = {"Transform", "Camera", nullptr};

GfxDevice* MakeBackend(uint32_t)
{
    return CreateNullGfxDeviceTestDouble();
}

class RuntimeAdded : public EngineObjectWrapper
{
public:
    void Update() {}
};

int g_ImageFilterRuns = 0;

class ImageFilterScript : public EngineObjectWrapper
{
public:
    void OnRenderImage(Managed::ManagedObject* source, Managed::ManagedObject* destination)
    {
        if (source == nullptr && destination == nullptr)
            ++g_ImageFilterRuns;
    }
};

size_t ChainLength(const Camera& camera)
{
    const CameraRenderLoopHolder* holder = camera.GetRenderLoopHolder();
    return holder != nullptr ? holder->opaqueEffects.size() + holder->effects.size() : 0;
}
} // namespace

// The device's start-up fills the two entries of the player loop registered at engine start; before
// it they are empty.
TEST(PlayerStartupWiringDeathTest, DeviceStartInstallsTheGraphicsJobsSyncEntries)
{
    EXPECT_EXIT(
        {
            RegisterPlayerLoopCallbacks();
            PlayerLoopSlots& slots = GetPlayerLoopSlots();
            const bool emptyBefore = slots.slots[kPlayerLoop_PreLateUpdate_EndGraphicsJobsAfterScriptUpdate] == nullptr &&
                                     slots.slots[kPlayerLoop_PostLateUpdate_EndGraphicsJobsAfterScriptLateUpdate] == nullptr;
            SetGfxBackendFactory(kGfxRendererOpenGLES3x, &MakeBackend);
            GfxDevice* device = InitializeGfxDevice(3);
            const bool installed = device != nullptr &&
                                   slots.slots[kPlayerLoop_PreLateUpdate_EndGraphicsJobsAfterScriptUpdate] == &EndGraphicsJobsAfterScriptUpdate &&
                                   slots.slots[kPlayerLoop_PostLateUpdate_EndGraphicsJobsAfterScriptLateUpdate] == &EndGraphicsJobsAfterScriptLateUpdate;
            std::fprintf(stderr, "empty before %d installed %d\n", emptyBefore ? 1 : 0, installed ? 1 : 0);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "empty before 1 installed 1");
}

// Adding a component of a script class without a script asset makes one through the script manager:
// listed in its scripts and awoken with the class's cache; a second add reuses it.
TEST(PlayerStartupWiringDeathTest, AddingAScriptWithoutAssetListsANewOneWithTheScriptManager)
{
    const std::string app = MakeTempFolder("wiring");
    ASSERT_TRUE(WriteAppFolder(app, AppFolderSpec()));
    const std::string data = app + "/Data";
    EXPECT_EXIT(
        {
            InstallVirtualClock();
            InitializePlayerRuntime();
            StartTestScriptRuntime();
            BindPlayerTestClasses();
            if (!PlayerInitEngineNoGraphics(data.c_str(), app.c_str()) || InitializeNullGfxDeviceTestDouble() == nullptr ||
                !PlayerInitEngineGraphics())
                std::exit(2);
            PlayerLoadFirstLevel(false);
            Managed::ClassBuilder<RuntimeAdded> b =
                Managed::DefineClass<RuntimeAdded>(Managed::CreateImage("VivovGame.dll"), "Tests", "RuntimeAdded");
            Managed::ClassAccess::SetParent(b.Get(), GetMonoBehaviourScriptClass());
            Scripting::ClassPtr klass = b.Method("Update", &RuntimeAdded::Update).Get();
            MonoManager* manager = GetMonoManager();
            if (manager == nullptr || manager->FindMonoScriptForClass(klass) != nullptr)
                std::exit(3);
            const size_t before = manager->GetScriptInstanceIDs().size();
            GameObject* go = CreateNamedGameObject("Adder", kTransformOnly);
            const bool added = MonoAddComponentWithType(*go, klass->GetTypeObject()) != nullptr;
            MonoScript* script = manager->FindMonoScriptForClass(klass);
            const dynamic_array<int32_t>& listed = manager->GetScriptInstanceIDs();
            const bool isListed = script != nullptr && std::count(listed.begin(), listed.end(), script->GetInstanceID()) == 1 &&
                                  listed.size() == before + 1;
            const bool cached = script != nullptr && script->GetScriptCache() != nullptr && script->GetScriptCache()->klass == klass;
            const bool again = MonoAddComponentWithType(*go, klass->GetTypeObject()) != nullptr && manager->FindMonoScriptForClass(klass) == script &&
                               manager->GetScriptInstanceIDs().size() == before + 1;
            std::fprintf(stderr, "added %d listed %d cached %d reused %d\n", added ? 1 : 0, isListed ? 1 : 0, cached ? 1 : 0, again ? 1 : 0);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "added 1 listed 1 cached 1 reused 1");
}

// A behaviour with "OnRenderImage" joins the image-effect chain of the camera beside it while it is
// enabled, its entry runs the script method, and a camera added after the behaviour takes it too.
TEST(PlayerStartupWiringDeathTest, BehavioursWithOnRenderImageJoinTheirCamerasEffectChain)
{
    const std::string app = MakeTempFolder("filters");
    ASSERT_TRUE(WriteAppFolder(app, AppFolderSpec()));
    const std::string data = app + "/Data";
    EXPECT_EXIT(
        {
            InstallVirtualClock();
            InitializePlayerRuntime();
            StartTestScriptRuntime();
            BindPlayerTestClasses();
            if (!PlayerInitEngineNoGraphics(data.c_str(), app.c_str()) || InitializeNullGfxDeviceTestDouble() == nullptr ||
                !PlayerInitEngineGraphics())
                std::exit(2);
            PlayerLoadFirstLevel(false);
            Managed::ClassBuilder<ImageFilterScript> b =
                Managed::DefineClass<ImageFilterScript>(Managed::CreateImage("VivovGame.dll"), "Tests", "ImageFilterScript");
            Managed::ClassAccess::SetParent(b.Get(), GetMonoBehaviourScriptClass());
            Scripting::ClassPtr klass = b.Method("OnRenderImage", &ImageFilterScript::OnRenderImage).Get();

            // Camera first, behaviour second: the behaviour's activation adds it.
            GameObject* go = CreateNamedGameObject("Filtered", kWithCamera);
            Camera* camera = go->QueryComponent<Camera>();
            MonoAddComponentWithType(*go, klass->GetTypeObject());
            Vivov::Component* last = go->GetComponentPtrAtIndex(go->GetComponentCount() - 1);
            auto* behaviour = last != nullptr && last->Is<MonoBehaviour>() ? static_cast<MonoBehaviour*>(last) : nullptr;
            if (camera == nullptr || behaviour == nullptr)
                std::exit(3);
            const size_t added = ChainLength(*camera);
            const CameraRenderLoopHolder* holder = camera->GetRenderLoopHolder();
            if (added == 1 && holder->effects.size() == 1)
                holder->effects[0].renderFunction(holder->effects[0].behaviour, 0, 0);
            behaviour->SetEnabled(false);
            const size_t disabled = ChainLength(*camera);
            behaviour->SetEnabled(true);
            const size_t enabled = ChainLength(*camera);

            // Behaviour first, camera second: the camera's run-time awake takes the filter.
            GameObject* late = CreateNamedGameObject("Late", kTransformOnly);
            MonoAddComponentWithType(*late, klass->GetTypeObject());
            core::string error;
            auto* lateCamera = static_cast<Camera*>(AddComponent(*late, "Camera", &error));
            const size_t lateAdded = lateCamera != nullptr ? ChainLength(*lateCamera) : 99;
            std::fprintf(stderr, "added %zu ran %d disabled %zu enabled %zu late %zu\n", added, g_ImageFilterRuns, disabled, enabled, lateAdded);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "added 1 ran 1 disabled 0 enabled 1 late 1");
}
