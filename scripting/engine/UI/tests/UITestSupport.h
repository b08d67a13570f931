#pragma once
// The UI tests' world: game objects (plain or with a rect transform) made through the engine-object
// test world and destroyed after each test, script components added by class, a call log and a
// log capture.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/managed/Metadata.h"
#include "scripting/engine/GameObject.h"
#include "scripting/engine/tests/world/WorldTestSupport.h"

class GameObject;

namespace UITest
{
std::vector<std::string>& Calls();
std::string NameOf(VivovEngine::GameObject* go);

using LogCapture = WorldLogCapture;
// Logged exceptions of the class (short name, e.g. "ArgumentException").
size_t ExceptionCount(const LogCapture& log, const std::string& exceptionClass);

class Fixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    VivovEngine::GameObject* Make(const char* name);
    // An object whose transform is a rect transform.
    VivovEngine::GameObject* MakeRect(const char* name);
    VivovEngine::Component* AddScript(VivovEngine::GameObject* go, const Managed::Class* klass);
    void Parent(VivovEngine::GameObject* child, VivovEngine::GameObject* parent);
    WorldFrames& Frames() { return m_Frames; }

private:
    std::vector<::GameObject*> m_Objects;
    WorldFrames m_Frames;
};
} // namespace UITest
