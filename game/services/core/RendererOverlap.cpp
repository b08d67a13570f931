#include "game/services/core/RendererOverlap.h"

#include "scripting/engine/GameObject.h"
#include "scripting/engine/Rect.h"
#include "scripting/engine/Renderer.h"

namespace GameServices
{
namespace
{
bool OverlapsOnScreenPlane(const VivovEngine::Bounds& a, const VivovEngine::Bounds& b)
{
    const VivovEngine::Vector3 amin = a.min(), amax = a.max(), bmin = b.min(), bmax = b.max();
    return amin.x <= bmax.x && amax.x >= bmin.x && amin.y <= bmax.y && amax.y >= bmin.y;
}
} // namespace

bool RendererOverlap::Test(VivovEngine::GameObject* a, VivovEngine::GameObject* b)
{
    if (!VivovEngine::Object::op_Implicit(a) || !VivovEngine::Object::op_Implicit(b))
        return false;
    Managed::ArrayOf<VivovEngine::Renderer*> mine = a->GetComponentsInChildren<VivovEngine::Renderer>();
    Managed::ArrayOf<VivovEngine::Renderer*> theirs = b->GetComponentsInChildren<VivovEngine::Renderer>();
    if (mine == nullptr || theirs == nullptr || mine->GetLength() == 0 || theirs->GetLength() == 0)
        return false;
    for (VivovEngine::Renderer* r : *mine)
    {
        if (!VivovEngine::Object::op_Implicit(r) || !r->enabled())
            continue;
        const VivovEngine::Bounds rb = r->bounds();
        bool hit = false;
        for (VivovEngine::Renderer* o : *theirs)
        {
            if (VivovEngine::Object::op_Implicit(o) && OverlapsOnScreenPlane(rb, o->bounds()))
            {
                hit = true;
                break;
            }
        }
        if (!hit)
            return false;
    }
    return true;
}
} // namespace GameServices
