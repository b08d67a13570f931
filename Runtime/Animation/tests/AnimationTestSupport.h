#pragma once
// The engine start-up of the animation tests and a fixture that makes animators on game objects
// and controllers, and destroys them after each test.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

class Animator;
class AnimatorController;
class GameObject;

class AnimationTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;
    // An animator on a new active game object named `name`.
    Animator* MakeAnimator(const char* name = "animated");
    AnimatorController* MakeController(const char* name = "controller");
    // Keeps an object made by the test for destruction at the end.
    void Track(int32_t instanceID) { m_Objects.push_back(instanceID); }
    // Destroys the animator's game object now.
    void DestroyAnimatorObject(Animator* animator);

private:
    std::vector<int32_t> m_Objects;
};
