#pragma once
// Interactable: the common base of the components a player acts on or drops things onto
// (clickables, draggables, drop targets). It gives each one engine SortingGroup on its object,
// created on demand, through which the object and all its sprites draw as one unit; raising an
// object above another is a change of its group's order or layer.

#include <cstdint>

#include "game/framework/core/InteractiveBehaviour.h"

namespace VivovEngine
{
namespace Rendering
{
class SortingGroup;
}
}

namespace GameFramework
{
// The project's sorting layers, in value order; a member's name is an engine sorting layer name.
enum class SortingLayerName : int32_t
{
    Default = 0,
    Background = 1,
    Objects = 2,
    Foreground = 3,
    Overlay = 4,
};
inline constexpr int32_t kSortingLayerNameCount = 5;
// The member names in value order.
const char* const* SortingLayerNames();

class Interactable : public InteractiveBehaviour
{
public:
    using Super = InteractiveBehaviour;

    // The object's group: the cached one, else the object's own, else a new one; cached.
    VivovEngine::Rendering::SortingGroup* SortingGroup();
    int32_t SortingOrder();
    void SetSortingOrder(int32_t order);
    int32_t SortingLayerID();
    void SetSortingLayerID(int32_t id);
    // Order first, then the layer id (a layer outside the enumeration raises after the order is set).
    void SetSorting(int32_t order, SortingLayerName layer);
    void SetSorting(int32_t order, int32_t layerId);

    // SortingLayer.NameToID of each member name, built on first read.
    static Managed::ArrayOf<int32_t> SortingLayerIds();

    VivovEngine::Rendering::SortingGroup* sortingGroup = nullptr;
};
} // namespace GameFramework
