// The layer mask's name lookups; the layers themselves are the engine's.

#include "scripting/engine/LayerMask.h"

#include "platform/managed/Exceptions.h"
#include "scripting/engine/Bindings.h"

namespace VivovEngine
{
int32_t LayerMask::NameToLayer(Managed::String* layerName)
{
    return Bound<"VivovEngine.LayerMask::NameToLayer(System.String)", int32_t (*)(Managed::String*)>()(layerName);
}

int32_t LayerMask::GetMask(Managed::ArrayOf<Managed::String*> layerNames)
{
    if (layerNames == nullptr)
        Managed::RaiseArgumentNull("layerNames");
    uint32_t mask = 0;
    for (int32_t i = 0; i < layerNames->GetLength(); ++i)
    {
        const int32_t layer = NameToLayer(layerNames->GetUnchecked(i));
        if (layer != -1)
            mask |= 1u << (static_cast<uint32_t>(layer) % 32u);
    }
    return static_cast<int32_t>(mask);
}
} // namespace VivovEngine
