#pragma once
// The interaction tests' world: the framework's test world (script components, a driven clock,
// fake audio, sprites, sorting groups and cameras) with real 2D physics for the picks and casts,
// scripted touches and keys read through the input API, a screen of 2048 x 1536 pixels at 264
// dpi, and an orthographic main camera with a camera rig whose conversion follows the camera.

#include <vector>

#include "scripting/engine/Input.h"
#include "scripting/engine/Vector.h"

class GameObject;
class WorldFrames;

namespace VivovEngine
{
class Camera;
}

namespace InteractionTest
{
// Installs everything once per process.
void Install();
// The touches the input API reports in the current frame.
std::vector<VivovEngine::Touch>& Touches();
VivovEngine::Touch MakeTouch(int32_t finger, VivovEngine::TouchPhase phase, VivovEngine::Vector2 position, VivovEngine::Vector2 delta = {0, 0},
                             float deltaTime = 0.1f);
// Key codes that went down this frame.
std::vector<int32_t>& KeysDown();
// The rendered frame counter the scripts read; Frame advances it.
int32_t& RenderedFrames();
void Frame(WorldFrames& frames, double dt);
// Screen size and camera size; the aspect follows the screen.
constexpr float kScreenWidth = 2048.0f;
constexpr float kScreenHeight = 1536.0f;
constexpr float kDpi = 264.0f;
constexpr float kOrthoSize = 5.0f;
// The world point of a screen point through the main camera's transform.
VivovEngine::Vector2 ScreenToWorld(VivovEngine::Vector2 screen);
VivovEngine::Vector2 WorldToScreen(VivovEngine::Vector2 world);
// The camera object (made by the fixture) and its counters.
GameObject*& CameraObject();
int32_t& RenderCalls();
// A native object with the given components at a position.
GameObject* MakeObject(const char* name, std::initializer_list<const char*> classes, float x, float y);
void SyncPhysics();
} // namespace InteractionTest
