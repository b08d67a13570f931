#pragma once
// Per-renderer light lists: for every render node of a camera's queue, the visible lights that
// touch it with their importance, most important first, as one flat entry array with an offset
// table (the node's entries run from offset i to offset i + 1; bit 31 of an offset says the node
// got a light from the off-screen groups).

#include <cstdint>
#include <vector>

#include "Runtime/Camera/RenderLoops/ForwardLightSet.h"

class CullResults;
class RenderNodeQueue;
struct PerCameraLight;
typedef PerCameraLight CulledLight;
struct RenderNode;

struct RendererLightLists
{
    std::vector<RendererLightEntry> m_LightEntries;
    std::vector<int32_t> m_LightOffsets; // node count + 1

    void GetLights(uint32_t node, const RendererLightEntry*& entries, int& count) const;
};

// Builds the lists of every node (paths 0 and 1: every node; the deferred paths only the nodes
// drawn forward). Nothing for an empty queue or no visible lights.
void BuildRendererLightLists(uint32_t renderingPath, const RenderNodeQueue& queue, const CullResults& results, RendererLightLists& out);
// The importance of a light for a node centred at `centre`, and its entry appended.
void AddLightEntry(const std::vector<CulledLight>& lights, const Vector3f& centre, uint32_t lightIndex, std::vector<RendererLightEntry>& out);
// True when the spot light does not touch the node.
bool IsSpotLightCulledForNode(const CulledLight& light, uint32_t layerBit, bool lightmapped, const RenderNode& node);
// Greatest importance first.
void SortLightEntriesByImportance(RendererLightEntry* first, RendererLightEntry* last);
