#include "game/framework/interaction/SmallComponents.h"

#include <string>

#include "game/framework/core/GameLog.h"
#include "game/framework/core/HierarchyUtils.h"
#include "game/framework/core/NeighbourServices.h"
#include "scripting/engine/Animator.h"
#include "scripting/engine/LayerMask.h"
#include "scripting/engine/MonoBehaviour.h"
#include "scripting/engine/Renderer.h"

namespace GameFramework
{
namespace
{
int32_t Layer(const char* name) { return VivovEngine::LayerMask::NameToLayer(Managed::String::New(name)); }
} // namespace

int32_t LayerNames::LayerA() { return Layer(kLayerA); }
int32_t LayerNames::LayerB() { return Layer(kLayerB); }
int32_t LayerNames::LayerC() { return Layer(kLayerC); }
int32_t LayerNames::LayerD() { return Layer(kLayerD); }
int32_t LayerNames::LayerE() { return Layer(kLayerE); }
int32_t LayerNames::LayerF() { return Layer(kLayerF); }
int32_t LayerNames::LayerG() { return Layer(kLayerG); }

void HeightSorting::ApplyHeightOrder(VivovEngine::Component* component)
{
    const std::string name = Managed::ToUTF8(component->name());
    if (Neighbours().sortDraggableByHeight != nullptr && Neighbours().sortDraggableByHeight(component))
    {
        GameLog::Log(name + ": sorted by its collider's bottom");
        return;
    }
    VivovEngine::Renderer* renderer = component->GetComponent<VivovEngine::Renderer>();
    if (VivovEngine::Object::op_Implicit(renderer))
    {
        GameLog::Log(name + ": sorted by its renderer's bottom");
        renderer->set_sortingOrder(HierarchyUtils::SortingOrderFromHeight(renderer->bounds().min().y));
        return;
    }
    GameLog::Log(name + ": nothing to sort by height");
}

VivovEngine::Renderer* RendererLookup::GetRenderer() { return GetComponent<VivovEngine::Renderer>(); }

Managed::ScriptCoroutine AnimatorSequence::PlaySequence()
{
    Managed::CheckNotNull(hiddenObject)->SetActive(false);
    co_yield Managed::New<VivovEngine::WaitForEndOfFrame>();
    const float waits[] = {1.0f, 0.5f, 0.5f};
    for (int32_t i = 0; i < 3; ++i)
    {
        Managed::CheckNotNull(animators.Get());
        Managed::CheckNotNull(animators[i])->Play(Managed::String::New(kStateName));
        co_yield VivovEngine::WaitForSeconds::Create(waits[i]);
    }
    Managed::CheckNotNull(hiddenObject)->SetActive(true);
}

void NamedGroupAsset::Construct()
{
    ScriptableObject::Construct();
    groups = Managed::List<NamedEntryGroup*>::New();
}

void NamedGroupAsset::EnsureDefaults()
{
    if (groups == nullptr)
        groups = Managed::List<NamedEntryGroup*>::New();
    for (int32_t i = 0; i < groups->GetCount(); ++i)
    {
        NamedEntryGroup* g = groups->Get(i);
        if (g != nullptr && Managed::ToUTF8(g->Name) == kDefaultGroupA && g->Name != nullptr)
            return;
    }
    Managed::List<NamedEntryGroup*>* defaults = DefaultGroups(groups);
    for (int32_t i = 0; i < defaults->GetCount(); ++i)
        groups->Add(defaults->Get(i));
}
} // namespace GameFramework
