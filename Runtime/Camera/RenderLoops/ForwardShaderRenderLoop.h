#pragma once
// The forward loop: draws a list of object draw records with the "ALWAYS", "VERTEX", "VERTEXLM",
// "FORWARDBASE" and "FORWARDADD" passes of each object's shader. Every object gets its forward
// light set, the accepted passes are sorted in opaque or transparent order, and scratch jobs over
// consecutive ranges of the sorted passes apply the passes and hand the draws to a draw batcher.

#include <cstdint>
#include <vector>

#include "Runtime/Camera/RenderLoops/CameraRenderLoop.h"
#include "Runtime/Camera/RenderLoops/ForwardLightSet.h"

class CullResults;
class Pass;

// ForwardPassEntry flag bits.
enum ForwardPassEntryFlags : uint32_t
{
    kForwardPassIndexMask = 0xFFu,
    kForwardPassTypeShift = 8,
    kForwardPassFirst = 1u << 24,
    kForwardPassMultiple = 1u << 25,
    kForwardPassGrab = 1u << 26,
};

struct ForwardPassEntry
{
    Pass* pass = nullptr;
    uint32_t objectIndex = 0;
    uint32_t flags = 0;

    int PassIndex() const { return static_cast<int>(flags & kForwardPassIndexMask); }
    int PassType() const { return static_cast<int>((flags >> kForwardPassTypeShift) & 0xFFu); }
};

// Whether a pass of an object is drawn by the forward loop.
bool IsForwardPassAccepted(bool softVegetation, uint32_t passFlags, int passType, bool lightmapped, bool vertexLit, bool hasAdditionalLights,
                           const std::vector<int32_t>* disabledLightModes);

// The two sort orders (true when a goes first).
struct ForwardSortInputs
{
    const std::vector<ObjectDrawRecord>* objects = nullptr;
    const RenderNodeQueue* queue = nullptr;
    bool coarseDepth = false;
};
bool ForwardOpaqueLess(const ForwardSortInputs& in, const ForwardPassEntry& a, const ForwardPassEntry& b);
bool ForwardTransparentLess(const ForwardSortInputs& in, const ForwardPassEntry& a, const ForwardPassEntry& b);

// The whole loop over one list: (opaque, no dynamic batching, clear first, event options).
void RenderForward(CameraRenderContext& context, const std::vector<ObjectDrawRecord>& objects, const CullResults& results, bool opaque,
                   bool noDynamicBatching, bool clearFirst, uint32_t eventOptions);
