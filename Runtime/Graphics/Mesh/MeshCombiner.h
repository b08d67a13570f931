#pragma once
// Mesh combining: several meshes (one submesh of each) written into one destination mesh, vertices
// moved by each instance's matrix, lightmap scale-offsets applied to the second and third texture
// coordinates, bones and bind poses appended, and the indices merged into one submesh or kept one
// submesh per instance.

#include <cstddef>
#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

class Mesh;

struct CombineInstance
{
    CombineInstance() { transform.SetIdentity(); }

    Mesh* mesh = nullptr;
    // A mesh of the same vertex count whose channels, where it has them, replace the mesh's.
    Mesh* vertexStreamsMesh = nullptr;
    int32_t subMeshIndex = 0;
    Matrix4x4f transform;
    // Scale x, scale y, offset x, offset y.
    Vector4f lightmapScaleOffset{1.0f, 1.0f, 0.0f, 0.0f};
    Vector4f realtimeLightmapScaleOffset{1.0f, 1.0f, 0.0f, 0.0f};
    uint32_t vertexOffset = 0;

    bool IsValid() const;
    // The mesh a channel is read from (the vertex-streams mesh when it has it); null when invalid.
    Mesh* GetChannelSource(int channel) const;
};

// Errors stop with the destination unchanged; instances that cannot be used are skipped with a
// warning.
void CombineMeshes(const CombineInstance* instances, size_t count, Mesh& destination, bool mergeSubMeshes, bool useMatrices);
