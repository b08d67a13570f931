// The mesh classes' forwards: channel arrays by channel number behind the readability check,
// indices, bounds, combining, and the mesh filter's two views of its mesh.

#include "scripting/engine/Mesh.h"

#include <vector>

#include "platform/managed/Corlib.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"
#include "platform/managed/TypeTraits.h"
#include "scripting/engine/Bindings.h"

namespace VivovEngine
{
namespace
{
// Channel numbers and the colour storage the engine reads them by.
enum : int32_t
{
    kChannelPosition = 0,
    kChannelNormal = 1,
    kChannelTangent = 2,
    kChannelColor = 3,
    kChannelTexCoord0 = 4,
    kColorAsFloats = 0,
    kColorAsBytes = 2,
};

using AllocArrayFn = Managed::Array* (*)(Object*, int32_t, int32_t, int32_t);
using SetArrayFn = void (*)(Object*, int32_t, int32_t, int32_t, Managed::Array*, int32_t);
} // namespace

void CombineInstance::set_mesh(Mesh* mesh)
{
    m_MeshInstanceID = Object::CompareEngineObjects(mesh, nullptr) ? 0 : mesh->GetInstanceID();
}

Mesh* Mesh::Create()
{
    Mesh* mesh = Managed::New<Mesh>();
    Bound<"VivovEngine.Mesh::Internal_Create(VivovEngine.Mesh)", void (*)(Mesh*)>()(mesh);
    return mesh;
}

bool Mesh::isReadable() { return Bound<"VivovEngine.Mesh::get_canAccess()", bool (*)(Object*)>()(this); }

template<class T>
Managed::ArrayOf<T> Mesh::GetChannel(int32_t channel, int32_t channelType, int32_t dimension)
{
    if (!isReadable())
    {
        Bound<"VivovEngine.Mesh::PrintErrorCantAccessChannel(VivovEngine.Rendering.VertexAttribute)", void (*)(Object*, int32_t)>()(this, channel);
        return Managed::ArrayOf<T>::New(0);
    }
    if (!HasVertexAttribute(channel))
        return Managed::ArrayOf<T>::New(0);
    Managed::Array* array = Bound<"VivovEngine.Mesh::GetAllocArrayFromChannelImpl(VivovEngine.Rendering.VertexAttribute,VivovEngine.Rendering."
                                  "VertexAttributeFormat,System.Int32)",
                                  AllocArrayFn>()(this, channel, channelType, dimension);
    return array != nullptr ? static_cast<Managed::ArrayOf<T>>(array) : Managed::ArrayOf<T>::New(0);
}

template<class T>
void Mesh::SetChannel(int32_t channel, int32_t channelType, int32_t dimension, Managed::ArrayOf<T> values)
{
    if (!isReadable())
    {
        Bound<"VivovEngine.Mesh::PrintErrorCantAccessChannel(VivovEngine.Rendering.VertexAttribute)", void (*)(Object*, int32_t)>()(this, channel);
        return;
    }
    const int32_t count = values != nullptr ? values->GetLength() : 0;
    Bound<"VivovEngine.Mesh::SetArrayForChannelImpl(VivovEngine.Rendering.VertexAttribute,VivovEngine.Rendering.VertexAttributeFormat,"
          "System.Int32,System.Array,System.Int32)",
          SetArrayFn>()(this, channel, channelType, dimension, values, count);
}

Managed::ArrayOf<Vector3> Mesh::vertices() { return GetChannel<Vector3>(kChannelPosition, 0, 3); }
void Mesh::set_vertices(Managed::ArrayOf<Vector3> value) { SetChannel(kChannelPosition, 0, 3, value); }
Managed::ArrayOf<Vector3> Mesh::normals() { return GetChannel<Vector3>(kChannelNormal, 0, 3); }
void Mesh::set_normals(Managed::ArrayOf<Vector3> value) { SetChannel(kChannelNormal, 0, 3, value); }
Managed::ArrayOf<Vector4> Mesh::tangents() { return GetChannel<Vector4>(kChannelTangent, 0, 4); }
void Mesh::set_tangents(Managed::ArrayOf<Vector4> value) { SetChannel(kChannelTangent, 0, 4, value); }
Managed::ArrayOf<Vector2> Mesh::uv() { return GetChannel<Vector2>(kChannelTexCoord0, 0, 2); }
void Mesh::set_uv(Managed::ArrayOf<Vector2> value) { SetChannel(kChannelTexCoord0, 0, 2, value); }
Managed::ArrayOf<Vector2> Mesh::uv2() { return GetChannel<Vector2>(kChannelTexCoord0 + 1, 0, 2); }
void Mesh::set_uv2(Managed::ArrayOf<Vector2> value) { SetChannel(kChannelTexCoord0 + 1, 0, 2, value); }
Managed::ArrayOf<Color> Mesh::colors() { return GetChannel<Color>(kChannelColor, kColorAsFloats, 4); }
void Mesh::set_colors(Managed::ArrayOf<Color> value) { SetChannel(kChannelColor, kColorAsFloats, 4, value); }
Managed::ArrayOf<Color32> Mesh::colors32() { return GetChannel<Color32>(kChannelColor, kColorAsBytes, 4); }
void Mesh::set_colors32(Managed::ArrayOf<Color32> value) { SetChannel(kChannelColor, kColorAsBytes, 4, value); }
void Mesh::SetUVs(int32_t channel, Managed::ArrayOf<Vector3> uvs) { SetChannel(kChannelTexCoord0 + channel, 0, 3, uvs); }

bool Mesh::HasVertexAttribute(int32_t channel)
{
    return Bound<"VivovEngine.Mesh::HasChannel(VivovEngine.Rendering.VertexAttribute)", bool (*)(Object*, int32_t)>()(this, channel);
}

Managed::ArrayOf<int32_t> Mesh::GetIndices(int32_t submesh)
{
    Managed::Array* array = Bound<"VivovEngine.Mesh::GetIndicesImpl(System.Int32,System.Boolean)", Managed::Array* (*)(Object*, int32_t, bool)>()(this, submesh, true);
    return static_cast<Managed::ArrayOf<int32_t>>(array);
}

void Mesh::SetIndices(Managed::ArrayOf<int32_t> indices, int32_t topology, int32_t submesh, bool calculateBounds, int32_t baseVertex)
{
    const int32_t count = indices != nullptr ? indices->GetLength() : 0;
    Bound<"VivovEngine.Mesh::SetIndicesImpl(System.Int32,VivovEngine.MeshTopology,System.Array,System.Int32,System.Boolean,System.Int32)",
          void (*)(Object*, int32_t, int32_t, Managed::Array*, int32_t, bool, int32_t)>()(this, submesh, topology, indices, count, calculateBounds,
                                                                                       baseVertex);
}

Managed::ArrayOf<int32_t> Mesh::triangles()
{
    const int32_t subMeshes = subMeshCount();
    if (subMeshes == 1)
        return GetIndices(0);
    std::vector<int32_t> all;
    for (int32_t s = 0; s < subMeshes; ++s)
    {
        Managed::ArrayOf<int32_t> part = GetIndices(s);
        for (int32_t i = 0; part != nullptr && i < part->GetLength(); ++i)
            all.push_back(part->GetUnchecked(i));
    }
    Managed::ArrayOf<int32_t> out = Managed::ArrayOf<int32_t>::New(static_cast<int32_t>(all.size()));
    for (size_t i = 0; i < all.size(); ++i)
        out->GetUnchecked(static_cast<int32_t>(i)) = all[i];
    return out;
}

void Mesh::set_triangles(Managed::ArrayOf<int32_t> value)
{
    if (!isReadable())
    {
        Bound<"VivovEngine.Mesh::PrintErrorCantAccessChannel(VivovEngine.Rendering.VertexAttribute)", void (*)(Object*, int32_t)>()(this, kChannelPosition);
        return;
    }
    SetIndices(value, 0, -1);
}

int32_t Mesh::vertexCount() { return Bound<"VivovEngine.Mesh::get_vertexCount()", int32_t (*)(Object*)>()(this); }
int32_t Mesh::subMeshCount() { return Bound<"VivovEngine.Mesh::get_subMeshCount()", int32_t (*)(Object*)>()(this); }

Bounds Mesh::bounds()
{
    Bounds b{};
    Bound<"VivovEngine.Mesh::get_bounds_Injected(VivovEngine.Bounds&)", void (*)(Object*, Bounds*)>()(this, &b);
    return b;
}

void Mesh::set_bounds(Bounds value)
{
    Bound<"VivovEngine.Mesh::set_bounds_Injected(VivovEngine.Bounds&)", void (*)(Object*, Bounds*)>()(this, &value);
}

void Mesh::Clear(bool keepVertexLayout) { Bound<"VivovEngine.Mesh::ClearImpl(System.Boolean)", void (*)(Object*, bool)>()(this, keepVertexLayout); }
void Mesh::RecalculateBounds() { Bound<"VivovEngine.Mesh::RecalculateBoundsImpl()", void (*)(Object*)>()(this); }
void Mesh::RecalculateNormals() { Bound<"VivovEngine.Mesh::RecalculateNormalsImpl()", void (*)(Object*)>()(this); }
void Mesh::MarkDynamic() { Bound<"VivovEngine.Mesh::MarkDynamicImpl()", void (*)(Object*)>()(this); }

void Mesh::CombineMeshes(Managed::ArrayOf<CombineInstance> combine, bool mergeSubMeshes, bool useMatrices, bool hasLightmapData)
{
    Bound<"VivovEngine.Mesh::CombineMeshesImpl(VivovEngine.CombineInstance[],System.Boolean,System.Boolean,System.Boolean)",
          void (*)(Object*, Managed::Array*, bool, bool, bool)>()(this, combine, mergeSubMeshes, useMatrices, hasLightmapData);
}

// ---- MeshFilter ----

Mesh* MeshFilter::sharedMesh() { return Bound<"VivovEngine.MeshFilter::get_sharedMesh()", Mesh* (*)(Object*)>()(this); }
void MeshFilter::set_sharedMesh(Mesh* value) { Bound<"VivovEngine.MeshFilter::set_sharedMesh(VivovEngine.Mesh)", void (*)(Object*, Mesh*)>()(this, value); }
Mesh* MeshFilter::mesh() { return Bound<"VivovEngine.MeshFilter::get_mesh()", Mesh* (*)(Object*)>()(this); }
void MeshFilter::set_mesh(Mesh* value) { Bound<"VivovEngine.MeshFilter::set_mesh(VivovEngine.Mesh)", void (*)(Object*, Mesh*)>()(this, value); }

void RegisterMeshClasses(Managed::Image* image)
{
    using namespace Managed;
    DefineClass<Mesh>(image, "VivovEngine", "Mesh").Sealed();
    DefineValueType<CombineInstance>(image, "VivovEngine", "CombineInstance")
        .Field("m_MeshInstanceID", &CombineInstance::m_MeshInstanceID, kFieldPrivate)
        .Field("m_SubMeshIndex", &CombineInstance::m_SubMeshIndex, kFieldPrivate)
        .Field("m_Transform", &CombineInstance::m_Transform, kFieldPrivate)
        .Field("m_LightmapScaleOffset", &CombineInstance::m_LightmapScaleOffset, kFieldPrivate)
        .Field("m_RealtimeLightmapScaleOffset", &CombineInstance::m_RealtimeLightmapScaleOffset, kFieldPrivate);
    DefineClass<MeshFilter>(image, "VivovEngine", "MeshFilter").Sealed();
    DefineClass<MeshRenderer>(image, "VivovEngine", "MeshRenderer");
}
} // namespace VivovEngine
