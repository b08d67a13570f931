#pragma once
// The framework tests' world: the engine-object test world (game objects, transforms, script
// behaviours, coroutines on a driven clock) with audio sources, sprite renderers, sorting groups
// and cameras as plain components. Their script-side calls reach fakes kept here: a fake audio
// source plays while the test clock is inside its clip's length; sprite renderers, sorting groups
// and the camera keep the values set on them.

#include <initializer_list>
#include <map>
#include <utility>
#include <vector>

#include "scripting/engine/Audio.h"
#include "scripting/engine/Camera.h"
#include "scripting/engine/Renderer.h"
#include "scripting/engine/Sprite.h"
#include "scripting/engine/tests/world/WorldTestSupport.h"

class GameObject;

namespace GameServices
{
class LanguageTable;
}

namespace FrameworkTest
{
struct FakeSource
{
    bool loop = false;
    int32_t rolloff = 0;
    float minDistance = 1.0f, maxDistance = 500.0f, spread = 0.0f, spatialBlend = 0.0f, pitch = 1.0f, volume = 1.0f,
          doppler = 1.0f;
    bool playOnAwake = true;
    bool mute = false;
    Managed::ManagedObject* clip = nullptr;
    bool playing = false;
    double startedAt = 0.0;
    int32_t playCalls = 0;
};

struct FakeRenderer
{
    int32_t sortingOrder = 0;
    bool enabled = true;
    bool flipX = false, flipY = false;
    VivovEngine::Color color{1, 1, 1, 1};
    Managed::ManagedObject* sprite = nullptr;
    // World bounds as centre and half size.
    VivovEngine::Vector3 boundsCenter{0, 0, 0};
    VivovEngine::Vector3 boundsExtents{0.5f, 0.5f, 0.5f};
};

struct FakeGroup
{
    int32_t sortingOrder = 0;
    int32_t layerId = 0;
    std::string layerName = "Default";
};

// What scripts handed a mesh: the arrays per vertex channel and the indices (strong handles).
struct FakeMesh
{
    std::map<int32_t, uint32_t> channels;
    uint32_t indices = 0;
    int32_t topology = -1;
};

// Installs the fakes (once) and registers the framework's classes.
void InstallFakes();
// The test clock the fakes read; frames advance it.
double& Now();
float& DeltaTime();
void Frame(WorldFrames& frames, double dt);
// Moves the 2D physics world's shapes to the transforms (casts and bounds read the world).
void SyncPhysics();

FakeSource& Source(VivovEngine::AudioSource* s);
FakeRenderer& RendererState(Managed::ManagedObject* r);
FakeGroup& Group(Managed::ManagedObject* g);
float& CameraSize();
void SetClipLength(VivovEngine::AudioClip* clip, float seconds);
VivovEngine::AudioClip* MakeClip(const char* name, float seconds);
VivovEngine::Sprite* MakeSprite(std::vector<VivovEngine::Vector2> vertices);
// The sprite's texture coordinates and triangle indices, as its geometry calls report them.
void SetSpriteGeometry(VivovEngine::Sprite* sprite, std::vector<VivovEngine::Vector2> uv, std::vector<uint16_t> triangles);
FakeMesh& MeshState(Managed::ManagedObject* mesh);

// A language table of (key, text) entries, as the localisation reads them.
GameServices::LanguageTable* MakeLanguageTable(const char* language,
                                               std::initializer_list<std::pair<const char*, const char*>> entries);

// Script-side handles of native objects.
template<class T>
T* Wrap(Object* native);
VivovEngine::GameObject* WrapObject(GameObject* go);
} // namespace FrameworkTest
