#include "game/framework/interaction/Interactable.h"

#include "game/framework/core/ClassWideRef.h"
#include "scripting/engine/Camera.h"
#include "scripting/engine/Renderer.h"
#include "scripting/engine/Sprite.h"

namespace GameFramework
{
const char* const* SortingLayerNames()
{
    static const char* const s_Names[kSortingLayerNameCount] = {"Default", "Background", "Objects", "Foreground", "Overlay"};
    return s_Names;
}

VivovEngine::Rendering::SortingGroup* Interactable::SortingGroup()
{
    if (!VivovEngine::Object::op_Implicit(sortingGroup))
    {
        VivovEngine::Rendering::SortingGroup* group = VivovEngine::Component::GetComponent<VivovEngine::Rendering::SortingGroup>(this);
        if (!VivovEngine::Object::op_Implicit(group))
            group = gameObject()->AddComponent<VivovEngine::Rendering::SortingGroup>();
        sortingGroup = group;
    }
    return sortingGroup;
}

int32_t Interactable::SortingOrder() { return SortingGroup()->sortingOrder(); }
void Interactable::SetSortingOrder(int32_t order) { SortingGroup()->set_sortingOrder(order); }
int32_t Interactable::SortingLayerID() { return SortingGroup()->sortingLayerID(); }
void Interactable::SetSortingLayerID(int32_t id) { SortingGroup()->set_sortingLayerID(id); }

void Interactable::SetSorting(int32_t order, SortingLayerName layer)
{
    SetSortingOrder(order);
    SetSortingLayerID((*SortingLayerIds())[static_cast<int32_t>(layer)]);
}

void Interactable::SetSorting(int32_t order, int32_t layerId)
{
    SetSortingOrder(order);
    SetSortingLayerID(layerId);
}

Managed::ArrayOf<int32_t>* Interactable::SortingLayerIds()
{
    static ClassWideRef<Managed::ArrayOf<int32_t>> s_Ids;
    if (s_Ids.Get() == nullptr)
    {
        auto* ids = Managed::ArrayOf<int32_t>::New(kSortingLayerNameCount);
        for (int32_t i = 0; i < kSortingLayerNameCount; ++i)
            ids->GetUnchecked(i) = VivovEngine::SortingLayer::NameToID(Managed::String::New(SortingLayerNames()[i]));
        s_Ids.Set(ids);
    }
    return s_Ids.Get();
}
} // namespace GameFramework
