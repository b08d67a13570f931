#pragma once
// A mesh's device copy: one index buffer (all indices plus triangulated copies of strips and quads)
// and up to four vertex-stream buffers, in a reference-counted block. Freeing a block never deletes
// buffers; only the mesh's upload and unload do, through the current device.

#include <atomic>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"

class GfxDevice;
class Mesh;
class MeshVertexFormat;
struct MeshGeometry;

struct MeshDeviceStream
{
    GfxBuffer* buffer = nullptr;
    uint32_t stride = 0;
};

struct MeshDeviceBuffers
{
    explicit MeshDeviceBuffers(MemLabelId l) : label(l) {}
    void AddRef() { refCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int32_t GetRefCount() const { return refCount.load(std::memory_order_relaxed); }
    // Deletes the buffers other parts attached (none are attached by this subsystem yet).
    void ReleaseAuxiliary() {}

    MemLabelId label;
    std::atomic<int32_t> refCount{1};
    GfxBuffer* indexBuffer = nullptr;
    MeshDeviceStream streams[kVertexStreamCount];
    // The format of the uploaded layout; null when nothing is uploaded.
    MeshVertexFormat* vertexFormat = nullptr;
    // Set by an owner that detached the block while others still held it: the last holder then
    // deletes the buffers, so a rebuilt sprite does not leak the device buffers its old nodes drew.
    bool deleteBuffersOnLastRelease = false;
};

// What a draw of a mesh uses.
struct MeshDrawBuffers
{
    GfxBuffer* indexBuffer = nullptr;
    uint32_t streamCount = 0;
    MeshDeviceStream streams[kVertexStreamCount];
    VertexDeclaration* declaration = nullptr;
};

struct MeshDrawRange
{
    int32_t topology = 0;
    uint32_t firstByte = 0;
    uint32_t indexCount = 0;
    uint32_t baseVertex = 0;
    uint32_t firstVertex = 0;
    uint32_t vertexCount = 0;
    uint32_t reserved = 0;
};

// What render nodes hold of a mesh for drawing off the main thread: counted references to its
// geometry and device buffers (and to those of a mesh giving additional streams), so neither block
// is freed or written while the snapshot lives.
class MeshRenderSnapshot
{
public:
    MeshRenderSnapshot(Mesh& mesh, Mesh* additionalStreams = nullptr, GfxBuffer* replacementStream0 = nullptr);
    ~MeshRenderSnapshot();
    MeshRenderSnapshot(const MeshRenderSnapshot&) = delete;
    MeshRenderSnapshot& operator=(const MeshRenderSnapshot&) = delete;

    // As GetMeshDrawBuffers, from the referenced blocks and without uploading.
    bool GetDrawBuffers(GfxDevice& device, uint32_t wantedChannels, MeshDrawBuffers& out) const;
    // The submesh's range (the index clamped to the last submesh); strips draw their copy when the
    // device lacks strips, quads otherwise. False when nothing can be drawn.
    bool GetDrawRange(GfxDevice& device, uint32_t subMesh, bool stripsUseCopy, MeshDrawRange& out) const;
    // The referenced geometry (its processor copies, for batching) and the additional streams' mesh.
    const MeshGeometry* GetGeometry() const { return m_Geometry; }
    bool HasAdditionalStreams() const { return m_AdditionalGeometry != nullptr; }

private:
    MeshGeometry* m_Geometry;
    MeshDeviceBuffers* m_Buffers;
    MeshGeometry* m_AdditionalGeometry = nullptr;
    MeshDeviceBuffers* m_AdditionalBuffers = nullptr;
    GfxBuffer* m_ReplacementStream0;
};

// The draw buffers of a mesh for the channels a shader wants, uploading first when it is readable
// (or keeps its vertices) and dirty. A second mesh may supply additional streams: its streams follow
// the ones the wanted channels use (four in all) and its channels join the declaration. The
// device's default stream is appended when a wanted channel is found in neither. False (with an
// empty record) when there is nothing to draw.
bool GetMeshDrawBuffers(Mesh& mesh, uint32_t wantedChannels, MeshDrawBuffers& out, Mesh* additionalStreams = nullptr);
// Draws one submesh with the current program: strips and quads as their triangulated copies.
bool DrawMeshSubMesh(GfxDevice& device, Mesh& mesh, uint32_t subMesh, uint32_t wantedChannels);
// Device clean-up: every mesh's device buffers go, format declarations are forgotten.
void ReleaseAllMeshDeviceData();
// A submesh's range; with stripsUseCopy strips draw their triangulated copy, otherwise quads do.
MeshDrawRange GetSubMeshDrawRange(const Mesh& mesh, uint32_t subMesh, bool stripsUseCopy);
