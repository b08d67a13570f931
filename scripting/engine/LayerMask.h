#pragma once
// The script-side layer mask: 32 bits, one per layer, with the lookup of a layer by its name.

#include <cstdint>

#include "platform/managed/Collections.h"
#include "platform/managed/ManagedObject.h"

namespace VivovEngine
{
struct LayerMask
{
    int32_t m_Mask = 0;

    LayerMask() = default;
    // The implicit conversions from and to an int are the mask itself.
    constexpr LayerMask(int32_t mask) : m_Mask(mask) {}
    constexpr operator int32_t() const { return m_Mask; }

    int32_t value() const { return m_Mask; }
    void set_value(int32_t mask) { m_Mask = mask; }

    // The layer of that name, -1 when no layer has it (engine call).
    static int32_t NameToLayer(Managed::String* layerName);
    // The bits of the named layers; names that no layer has are ignored. A null array raises
    // ArgumentNullException.
    static int32_t GetMask(Managed::ArrayOf<Managed::String*> layerNames);
};

static_assert(sizeof(LayerMask) == 4, "engine layer mask layout");
} // namespace VivovEngine
