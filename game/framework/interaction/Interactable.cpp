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

// Without a sorting group (none could be added) the object sorts as order 0 on the default layer.
int32_t Interactable::SortingOrder()
{
    auto* group = SortingGroup();
    return group != nullptr ? group->sortingOrder() : 0;
}
void Interactable::SetSortingOrder(int32_t order)
{
    if (auto* group = SortingGroup())
        group->set_sortingOrder(order);
}
int32_t Interactable::SortingLayerID()
{
    auto* group = SortingGroup();
    return group != nullptr ? group->sortingLayerID() : 0;
}
void Interactable::SetSortingLayerID(int32_t id)
{
    if (auto* group = SortingGroup())
        group->set_sortingLayerID(id);
}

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

Managed::ArrayOf<int32_t> Interactable::SortingLayerIds()
{
    static ClassWideRef<Managed::Array> s_Ids;
    if (s_Ids.Get() == nullptr)
    {
        auto ids = Managed::ArrayOf<int32_t>::New(kSortingLayerNameCount);
        for (int32_t i = 0; i < kSortingLayerNameCount; ++i)
            ids->GetUnchecked(i) = VivovEngine::SortingLayer::NameToID(Managed::String::New(SortingLayerNames()[i]));
        s_Ids.Set(ids);
    }
    return Managed::ArrayOf<int32_t>(s_Ids.Get());
}
} // namespace GameFramework
