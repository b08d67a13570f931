#pragma once
// What transforms and game objects need of scenes: the scene that takes new root transforms, the
// current scene, and the scene's list of root transforms. The scene manager installs these hooks at
// start-up; until then there is no scene, and roots belong to none.

class Scene;
class Transform;
class GameObject;

struct SceneHooks
{
    // The designated scene for new roots (last loaded scene, else the current one), or null.
    Scene* (*getSceneForNewRoots)() = nullptr;
    // The scene manager's current scene, or null.
    Scene* (*getCurrentScene)() = nullptr;
    void (*addRootTransform)(Scene* scene, Transform* transform) = nullptr;
    void (*removeRootTransform)(Scene* scene, Transform* transform) = nullptr;
    int (*getSceneHandle)(const Scene* scene) = nullptr;
    // The game object's tree moved from one scene (or none) to another.
    void (*gameObjectSceneChanged)(GameObject* gameObject, Scene* from, Scene* to) = nullptr;
};

void SetSceneHooks(const SceneHooks& hooks);
const SceneHooks& GetSceneHooks();
