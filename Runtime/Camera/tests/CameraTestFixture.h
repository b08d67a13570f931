#pragma once
// The camera tests' shared set-up: the engine with cameras bound, a screen of a chosen size, and a
// test base that makes game objects with cameras and destroys them afterwards.

#include <gtest/gtest.h>

#include <vector>

#include "PlatformDependent/iPhonePlayer/ScreenManager.h"
#include "Runtime/BaseClasses/AddComponent.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/DestroyObjects.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "tests/support/TestStartup.h"

namespace camera_test
{
class TestScreen : public ScreenManager
{
public:
    int GetWidth() const override { return width; }
    int GetHeight() const override { return height; }
    bool IsStereoscopic() const override { return stereo; }
    int width = 800;
    int height = 600;
    bool stereo = false;
};

inline TestScreen& Screen()
{
    static TestScreen screen;
    return screen;
}

class CameraTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        TestLog::Open();
        Screen().width = 800;
        Screen().height = 600;
        Screen().stereo = false;
        SetScreenManager(&Screen());
    }
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyWithoutChecks(*it);
        m_Objects.clear();
        TestLog::Close();
    }
    Camera* MakeCamera(const char* name = "Camera", Vector3f position = Vector3f(0, 0, 0))
    {
        const char* names[] = {"Transform", "Camera", nullptr};
        GameObject* go = CreateNamedGameObject(name, names);
        go->QueryComponent<Transform>()->SetPosition(position);
        m_Objects.push_back(go);
        return go->QueryComponent<Camera>();
    }
    Light* MakeLight(const char* name = "Light", Vector3f position = Vector3f(0, 0, 0))
    {
        const char* names[] = {"Transform", "Light", nullptr};
        GameObject* go = CreateNamedGameObject(name, names);
        go->QueryComponent<Transform>()->SetPosition(position);
        m_Objects.push_back(go);
        return go->QueryComponent<Light>();
    }
    std::vector<GameObject*> m_Objects;
};
} // namespace camera_test
