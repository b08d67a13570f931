#pragma once
// The depth and replacement passes: every opaque object drawn with its shadow-caster pass into a
// depth texture, or every object drawn with the sub-shader of a replacement shader whose tag value
// matches the object material's (for example "RenderType" for the depth-normals texture).

#include <cstdint>
#include <vector>

#include "Runtime/Math/Matrix4x4.h"

class RenderSceneSnapshot;
class Shader;
struct ObjectDrawRecord;
struct PassStateContext;
struct RenderNode;

// The 64-bit draw key both passes sort by.
uint64_t ComputeDepthPassDrawKey(const RenderNode& node, int subShader, float depth, uint32_t materialSortID);

struct DepthPassEntry
{
    uint64_t key = 0;
    uint32_t nodeIndex = 0;
    uint32_t subShader = 0;
    Shader* shader = nullptr;
    uint32_t materialIndex = 0;
};

// The entries of the depth pass over every node of the queue (opaque queues only, shadow-caster
// passes only), sorted.
void BuildDepthPassEntries(const RenderSceneSnapshot& scene, const Matrix4x4f& viewMatrix, Shader* replacement, int32_t replacementTag,
                           std::vector<DepthPassEntry>& out);

void RenderDepthPassForAllNodes(RenderSceneSnapshot& scene, Shader* replacement, int32_t replacementTag, bool noDynamicBatching,
                                PassStateContext& state);
void RenderDepthPassForList(const std::vector<ObjectDrawRecord>& objects, RenderSceneSnapshot& scene, Shader* replacement,
                            int32_t replacementTag, bool noDynamicBatching, PassStateContext& state);
void RenderReplacementPassForAllNodes(RenderSceneSnapshot& scene, Shader& shader, const char* tagName, PassStateContext& state);
void RenderReplacementPassForList(const std::vector<ObjectDrawRecord>& objects, RenderSceneSnapshot& scene, Shader& shader,
                                  const char* tagName, PassStateContext& state);
