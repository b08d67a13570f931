#pragma once
// VivovEngine.Mesh with its channel arrays, indices and combining, VivovEngine.CombineInstance,
// VivovEngine.MeshFilter and VivovEngine.MeshRenderer. Channel arrays are read and written by
// channel number; a mesh that is not readable logs which channel was refused instead.

#include <cstdint>

#include "platform/managed/ManagedObject.h"
#include "scripting/engine/Color.h"
#include "scripting/engine/Quaternion.h"
#include "scripting/engine/Rect.h"
#include "scripting/engine/Renderer.h"
#include "scripting/engine/Vector.h"

namespace Managed
{
class Image;
}

namespace VivovEngine
{
class Mesh;

// One part of a combine: the mesh (by instance ID), its submesh, the matrix and two lightmap
// scale-offsets, laid out as the engine reads them.
struct CombineInstance
{
    int32_t m_MeshInstanceID = 0;
    int32_t m_SubMeshIndex = 0;
    Matrix4x4 m_Transform = Matrix4x4::identity();
    Vector4 m_LightmapScaleOffset = Vector4(1, 1, 0, 0);
    Vector4 m_RealtimeLightmapScaleOffset = Vector4(1, 1, 0, 0);

    void set_mesh(Mesh* mesh);
    int32_t subMeshIndex() const { return m_SubMeshIndex; }
    void set_subMeshIndex(int32_t value) { m_SubMeshIndex = value; }
    Matrix4x4 transform() const { return m_Transform; }
    void set_transform(Matrix4x4 value) { m_Transform = value; }
    void set_lightmapScaleOffset(Vector4 value) { m_LightmapScaleOffset = value; }
};

class Mesh : public Object
{
public:
    using Super = Object;

    // new Mesh(): an empty readable mesh.
    static Mesh* Create();

    Managed::ArrayOf<Vector3> vertices();
    void set_vertices(Managed::ArrayOf<Vector3> value);
    Managed::ArrayOf<Vector3> normals();
    void set_normals(Managed::ArrayOf<Vector3> value);
    Managed::ArrayOf<Vector4> tangents();
    void set_tangents(Managed::ArrayOf<Vector4> value);
    Managed::ArrayOf<Vector2> uv();
    void set_uv(Managed::ArrayOf<Vector2> value);
    Managed::ArrayOf<Vector2> uv2();
    void set_uv2(Managed::ArrayOf<Vector2> value);
    Managed::ArrayOf<Color> colors();
    void set_colors(Managed::ArrayOf<Color> value);
    Managed::ArrayOf<Color32> colors32();
    void set_colors32(Managed::ArrayOf<Color32> value);
    // Set (0-7) of 2, 3 or 4 components.
    void SetUVs(int32_t channel, Managed::ArrayOf<Vector3> uvs);

    // Every submesh's triangles one after the other; setting makes one triangle submesh.
    Managed::ArrayOf<int32_t> triangles();
    void set_triangles(Managed::ArrayOf<int32_t> value);
    Managed::ArrayOf<int32_t> GetIndices(int32_t submesh);
    void SetIndices(Managed::ArrayOf<int32_t> indices, int32_t topology, int32_t submesh, bool calculateBounds = true, int32_t baseVertex = 0);
    void SetTriangles(Managed::ArrayOf<int32_t> triangles, int32_t submesh) { SetIndices(triangles, 0, submesh); }
    bool HasVertexAttribute(int32_t channel);

    int32_t vertexCount();
    int32_t subMeshCount();
    bool isReadable();
    Bounds bounds();
    void set_bounds(Bounds value);
    void Clear(bool keepVertexLayout = true);
    void RecalculateBounds();
    void RecalculateNormals();
    void MarkDynamic();
    void CombineMeshes(Managed::ArrayOf<CombineInstance> combine, bool mergeSubMeshes = true, bool useMatrices = true, bool hasLightmapData = false);

private:
    template<class T>
    Managed::ArrayOf<T> GetChannel(int32_t channel, int32_t channelType, int32_t dimension);
    template<class T>
    void SetChannel(int32_t channel, int32_t channelType, int32_t dimension, Managed::ArrayOf<T> values);
};

class MeshFilter : public Component
{
public:
    using Super = Component;
    Mesh* sharedMesh();
    void set_sharedMesh(Mesh* value);
    // The filter's own copy of its mesh, made on first use.
    Mesh* mesh();
    void set_mesh(Mesh* value);
};

class MeshRenderer : public Renderer
{
public:
    using Super = Renderer;
};

void RegisterMeshClasses(Managed::Image* image);
} // namespace VivovEngine
