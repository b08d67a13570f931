#pragma once
// The renderer tests' set-up: a concrete renderer kind standing in for the drawing components
// (bound under the mesh renderer's class record, which nothing else binds in this program), a tag
// manager with sorting layers, and a test base that makes game objects with it and destroys them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/DestroyObjects.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/RendererRegistry.h"
#include "Runtime/Graphics/Renderer/Renderer.h"
#include "Runtime/Graphics/Renderer/RendererUpdateRegistry.h"
#include "Runtime/Transform/Transform.h"
#include "tests/support/TestStartup.h"

namespace renderer_test
{
class TestRenderer : public Renderer
{
    DECLARE_NATIVE_CLASS(TestRenderer, Renderer, MeshRenderer)
public:
    explicit TestRenderer(MemLabelId label) : Renderer(kRendererMesh, label) {}
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
    }
};

// What the test renderers received, in order.
std::vector<std::string>& MessageLog();

class RendererTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestLog::Open();
        MessageLog().clear();
    }
    void TearDown() override
    {
        // By ID: destroying a parent takes its children along.
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            if (Object* o = InstanceIDMap::Find(*it))
                DestroyWithoutChecks(o);
        m_Objects.clear();
        GetRendererRegistry().ApplyPendingChanges();
        TestLog::Close();
    }
    TestRenderer* MakeRenderer(const char* name = "Renderer", bool active = true)
    {
        const char* names[] = {"Transform", "MeshRenderer", nullptr};
        GameObject* go = CreateNamedGameObjectWithFlags(name, active, 0, names);
        Keep(go);
        return go->QueryComponent<TestRenderer>();
    }
    void Keep(GameObject* go) { m_Objects.push_back(go->GetInstanceID()); }
    std::vector<int32_t> m_Objects;
};
} // namespace renderer_test
