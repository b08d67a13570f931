#pragma once
// SpriteSnapshot: what a set of sprite renderers shows, kept as the JSON text of the sprite list, so
// that a room that is not on screen can let its textures go (showing the placeholder sprite) and
// put its own sprites back when it is shown again. The text names the sprites by object identity:
// it is valid only within one run of the program.

#include "game/framework/core/Singletons.h"
#include "platform/managed/ManagedObject.h"

namespace Managed
{
class Image;
}

namespace VivovEngine
{
class Sprite;
class SpriteRenderer;
} // namespace VivovEngine

namespace GameFramework
{
class SpriteList : public Managed::ManagedObject
{
public:
    Managed::ArrayOf<VivovEngine::Sprite*> Sprites = nullptr;
};

// The asset naming the sprite that stands in for unloaded ones.
class PlaceholderSettings : public Singleton<PlaceholderSettings>
{
public:
    VivovEngine::Sprite* PlaceholderSprite = nullptr;
};

class SpriteSnapshot : public Managed::ManagedObject
{
public:
    Managed::String* Json = nullptr;
    bool IsLoaded = true;
    Managed::ArrayOf<VivovEngine::SpriteRenderer*> Renderers = nullptr;

    // Every slot of the array must hold a renderer.
    static SpriteSnapshot* New(Managed::ArrayOf<VivovEngine::SpriteRenderer*> renderers);
    Managed::String* get_Json() const { return Json; }
    // Unloads the textures of the shown sprites (each once) and shows the placeholder; only while
    // loaded.
    void Release();
    // Shows the recorded sprites again; only after a release.
    void Restore();
};

void RegisterSpriteSnapshotClasses(Managed::Image* image);
} // namespace GameFramework
