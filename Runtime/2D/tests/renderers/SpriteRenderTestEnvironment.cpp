// Start-up of the sprite renderer tests, once per process.

#include "Runtime/2D/tests/SpriteRenderTestFixture.h"

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/TextureClasses.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"

namespace
{
class SpriteRenderEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        TestStartup startup;
        startup.setMainThread = true;
        startup.staticInitializers = {&RegisterMessageStaticInit, &RegisterTransformDispatchStaticInit, &RegisterTransformAccessRegistryStaticInit};
        startup.jobWorkers = 1;
        startup.bindClasses = [] {
            BindGameObjectClasses();
            BindTransformClasses();
            BindBehaviourClasses();
            BindTagManagerClass();
            BindRendererClasses();
            BindMeshClasses();
            BindTextureClasses();
            BindSpriteClasses();
            BindSpriteRendererClass();
            BindSpriteMaskClass();
            BindSortingGroupClass();
        };
        startup.buildMessageSupportTable = true;
        StartTestEngine(startup);
        CreateTestTagManager();
        // Sorting layers: "Back" (value -1), "Default" (0), "Front" (1).
        dynamic_array<SortingLayerEntry> layers;
        SortingLayerEntry back, def, front;
        back.name = "Back";
        back.uniqueID = 1111;
        def.name = "Default";
        def.uniqueID = 0;
        front.name = "Front";
        front.uniqueID = 2222;
        layers.push_back(back);
        layers.push_back(def);
        layers.push_back(front);
        GetTagManager().SetSortingLayers(layers);
    }
};
::testing::Environment* const g_SpriteRenderEnvironment = ::testing::AddGlobalTestEnvironment(new SpriteRenderEnvironment);
} // namespace
