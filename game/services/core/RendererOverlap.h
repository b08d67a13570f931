#pragma once
// RendererOverlap: whether what one object draws covers what another draws, from the world bounds
// of their renderers (the object's own and its children's) on the screen plane.

namespace VivovEngine
{
class GameObject;
}

namespace GameServices
{
struct RendererOverlap
{
    // False when either object draws nothing; otherwise true when every enabled renderer of a
    // overlaps at least one renderer of b.
    static bool Test(VivovEngine::GameObject* a, VivovEngine::GameObject* b);
};
} // namespace GameServices
