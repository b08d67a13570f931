#pragma once
// Sprite render nodes: each visible sprite renderer becomes a node holding counted references to
// the geometry and device buffers it draws plus its colour, mirror flags and mask interaction.
// Sprites are drawn from the processor side: vertices go into the dynamic vertex buffer with the
// colour and mirroring written into them; runs of small compatible sprites share one chunk and one
// draw. Mask interaction is a stencil test against what sprite masks wrote.

#include <cstdint>

#include "Runtime/Math/Color.h"

class ShaderPropertySheet;
class Sprite;
class SpriteRenderer;
class Texture2D;
class RenderNodeQueue;
struct MeshDeviceBuffers;
struct MeshDrawBuffers;
struct MeshDrawRange;
struct MeshGeometry;
struct RenderNode;
struct RenderNodeBatch;
struct RenderNodeCursor;
struct RenderNodeFillArgs;

// What a sprite node's customData points at (per-frame memory of the queue, or the heap without
// one).
struct SpriteNodeData
{
    MeshDeviceBuffers* deviceBuffers = nullptr;
    MeshGeometry* geometry = nullptr;
    ColorRGBAf color{1, 1, 1, 1};
    bool flipX = false;
    bool flipY = false;
    int32_t maskInteraction = 0;
    // The sprite's runtime ID: nodes of one sprite share instanced draws.
    uint32_t spriteID = 0;
    bool ownedByHeap = false;
};

// Limits of the runs of small sprites drawn as one chunk.
inline constexpr uint32_t kSpriteRunMaxNodeVertices = 300;
inline constexpr uint32_t kSpriteRunMaxNodeChannelUnits = 900;
inline constexpr uint32_t kSpriteRunMaxNodeIndices = 32000;
inline constexpr uint32_t kSpriteRunMaxVertices = 65535;
inline constexpr uint32_t kSpriteRunMaxIndices = 32000;

// The render-node queue's preparation callbacks for sprite renderers.
void RegisterSpriteNodeCallbacks();
void PrepareSpriteNodes(RenderNodeCursor& cursor);
void PrepareSpriteNodesJob(RenderNodeCursor& cursor);
// The node of one renderer for render paths that take one node per renderer; -1 for none.
int AddSpriteRendererNode(SpriteRenderer& renderer, RenderNode* nodes, const RenderNodeFillArgs& args);

void DrawSpriteNode(const RenderNodeQueue& queue, int index, int shaderChannels, int subset);
void DrawSpriteNodeBatch(const RenderNodeQueue& queue, const RenderNodeBatch& batch);
// Lets the instanced fill recognise sprite nodes (their colour and flip); from the sprite renderer's start-up.
void InstallInstancedSpriteAccess();
void ReleaseSpriteNode(RenderNodeQueue& queue, int index);
// Drops a node's counted references to its geometry and device buffers (sprite and mask nodes both
// hold them) and clears the pointers.
void ReleaseNodeGeometry(MeshGeometry*& geometry, MeshDeviceBuffers*& deviceBuffers);
// Puts the sprite's texture into the sheet as _MainTex and answers it (null without one).
Texture2D* SetSpriteMainTexture(ShaderPropertySheet& sheet, Sprite& sprite);
// The node's device buffers and range; false when it cannot be drawn from them.
bool FillSpriteDrawBuffers(const MeshGeometry& geometry, const MeshDeviceBuffers& buffers, uint32_t shaderChannels, MeshDrawBuffers& outBuffers,
                           MeshDrawRange& outRange);
// Fills the sprite part of a node (shared with the sprite masks).
SpriteNodeData* AllocateSpriteNodeData(RenderNodeFillArgs const& args);
// The batching flags of nodes made by the queue preparation and by AddAsRenderNode.
inline constexpr uint32_t kSpriteNodeBatchFlagsQueue = 3;
inline constexpr uint32_t kSpriteNodeBatchFlagsSingle = 1;
