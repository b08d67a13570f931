#pragma once
// Render-node draw callbacks of the renderer kinds whose geometry is a mesh snapshot (mesh
// renderers, mesh draws of intermediate renderers and command buffers) or CPU-built vertices in a
// shared dynamic buffer (line and trail renderers), the per-subset property-sheet override they
// all apply, and the immediate drawing of a mesh with a given matrix.

#include <cstdint>

class GfxDevice;
class Mesh;
class MeshRenderSnapshot;
class Matrix4x4f;
class RenderNodeQueue;
class FrameAllocator;
struct GfxBuffer;
struct RenderNode;
struct RenderNodeBatch;

// What a mesh node's customData points at.
struct MeshNodeData
{
    MeshRenderSnapshot* snapshot = nullptr;
    uint32_t indexStride = 2;
};

// What a dynamic-geometry node's customData points at (written by the line and trail renderers).
struct DynamicGeometryNodeData
{
    uint32_t leadingValue = 0; // handed to the device draw unchanged
    GfxBuffer* buffer = nullptr;
    int32_t byteOffset = 0;
    bool extendedLayout = false; // 52 bytes per vertex instead of 24
    uint32_t vertexCount = 0;
};

// The subset's property-sheet override, when the node holds one.
void ApplyNodePropertyOverrides(GfxDevice& device, const RenderNode& node, int subset);

// Takes a snapshot of the mesh (and of the mesh giving additional streams, when there is one) into
// the node (customData from the queue's frame memory) and sets the mesh draw and release callbacks.
void SetMeshNodeGeometry(FrameAllocator& allocator, RenderNode& node, Mesh& mesh, Mesh* additionalStreams = nullptr);
void DrawMeshNode(const RenderNodeQueue& queue, int nodeIndex, int channelMask, int subset);
void ReleaseMeshNodeSnapshot(RenderNodeQueue& queue, int nodeIndex);

// Dynamic-geometry nodes: the line and trail renderers set these as the node's draw and batch
// callbacks.
void DrawDynamicGeometryNode(const RenderNodeQueue& queue, int nodeIndex, int channelMask, int subset);
void DrawDynamicGeometryNodeBatch(const RenderNodeQueue& queue, const RenderNodeBatch& batch);
// The first vertex a record's byte offset gives for its layout's stride (rounded up).
uint32_t DynamicGeometryFirstVertex(int32_t byteOffset, bool extendedLayout);

// Draws the submesh (-1: every submesh) with the matrix, then restores the device's world matrix.
void DrawMeshNow(uint32_t channelMask, Mesh& mesh, const Matrix4x4f& matrix, int subMeshIndex);
