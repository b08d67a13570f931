#pragma once
// Shared pieces of the input tests: the captured log and a fixture with a produced input manager
// in its context slot.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputManager.h"

std::vector<std::string>& CapturedLog();
bool LogContains(const std::string& text);

class InputManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CapturedLog().clear();
        m_Input = static_cast<InputManager*>(Object::Produce(TypeOf<InputManager>(), TypeOf<InputManager>(), 0, kMemBaseObject, kCreateObjectDefault));
        ASSERT_NE(m_Input, nullptr);
        SetManagerInContext(ManagerContext::kInputManager, m_Input);
        GetGUIEventManager().Clear();
        ResetMouseEmulationState();
    }
    void TearDown() override
    {
        SetManagerInContext(ManagerContext::kInputManager, nullptr);
        DeleteObject(m_Input);
        GetGUIEventManager().Clear();
    }
    // Key transitions of one frame: evaluate the axes over dt, then close the frame.
    void Frame(float dt)
    {
        m_Input->UpdateAxes(dt);
        m_Input->InputEndFrame();
    }
    InputManager* m_Input = nullptr;
};
