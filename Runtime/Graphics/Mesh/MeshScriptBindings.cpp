#include "Runtime/Graphics/Mesh/MeshScriptBindings.h"

#include <cstring>

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshCombiner.h"
#include "Runtime/Graphics/Mesh/VertexFormatConversion.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Utilities/Word.h"
#include "platform/managed/Corlib.h"

namespace MeshScripting
{
using Scripting::ArrayPtr;
using Scripting::ObjectPtr;

Mesh* Self(ObjectPtr self)
{
    return GetSelfOrRaise<Mesh>(self);
}

// A script array's elements, or none. A count beyond the array's length is refused (logged) rather
// than read past its end.
const void* ArrayElements(const Mesh& mesh, ArrayPtr array, uint32_t count, size_t elementSize, bool& ok)
{
    ok = true;
    if (array == nullptr)
        return nullptr;
    if (count > GetScriptingArrayLength(array))
    {
        ErrorStringObject("The supplied element count is larger than the array.", mesh.GetInstanceID());
        ok = false;
        return nullptr;
    }
    return GetScriptingArrayLength(array) != 0 ? ScriptingArrayElementPtr(array, 0, elementSize) : nullptr;
}

void CreateMesh(ObjectPtr script)
{
    Mesh* mesh = static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (mesh == nullptr)
        return;
    mesh->Reset();
    ConnectScriptingWrapperToObject(script, mesh);
    mesh->AwakeAfterLoad(4);
}

ArrayPtr GetIndices(ObjectPtr self, int32_t subMesh, bool applyBaseVertex)
{
    Mesh* mesh = Self(self);
    dynamic_array<uint32_t> indices(kMemTempAlloc);
    mesh->GetIndices(static_cast<uint32_t>(subMesh), applyBaseVertex, indices);
    ArrayPtr array = ScriptingArrayNew(Managed::GetCorlibClasses().int32, sizeof(int32_t), static_cast<uint32_t>(indices.size()));
    if (array != nullptr && !indices.empty())
        std::memcpy(ScriptingArrayElementPtr(array, 0, sizeof(int32_t)), indices.data(), indices.size() * sizeof(int32_t));
    return array;
}

void SetIndices(ObjectPtr self, int32_t subMesh, int32_t topology, ArrayPtr indices, int32_t arraySize, bool calculateBounds, int32_t baseVertex)
{
    Mesh* mesh = Self(self);
    const uint32_t count = arraySize > 0 ? static_cast<uint32_t>(arraySize) : 0u;
    bool ok = true;
    const void* data = ArrayElements(*mesh, indices, count, sizeof(int32_t), ok);
    if (!ok)
        return;
    if (subMesh == -1)
    {
        mesh->SetSubMeshCount(1, true);
        subMesh = 0;
    }
    const uint32_t flags = Mesh::kIndicesCollisionChanged | (calculateBounds ? 0u : uint32_t(Mesh::kIndicesKeepBounds));
    mesh->SetIndices(data, count, static_cast<uint32_t>(subMesh), topology, flags, static_cast<uint32_t>(baseVertex));
}

void PrintErrorCantAccessChannel(ObjectPtr self, int32_t channel)
{
    Mesh* mesh = Self(self);
    const char* name = channel >= 0 && channel < kVertexChannelCount ? GetChannelName(channel) : "";
    ErrorStringObject(FormatString("Not allowed to access %s on mesh '%s' (isReadable is false; Read/Write must be enabled in import settings)", name,
                                   mesh->GetName())
                          .c_str(),
                      mesh->GetInstanceID());
}

bool HasChannel(ObjectPtr self, int32_t channel)
{
    Mesh* mesh = Self(self);
    return channel >= 0 && channel < kVertexChannelCount && (mesh->GetVertexData().GetChannel(channel).dimension & 15) != 0;
}

bool CanAccess(ObjectPtr self) { return Self(self)->CanAccessFromScript(); }
int32_t GetVertexCount(ObjectPtr self) { return static_cast<int32_t>(Self(self)->GetVertexCount()); }
int32_t GetSubMeshCount(ObjectPtr self) { return static_cast<int32_t>(Self(self)->GetSubMeshCount()); }
void GetBounds(ObjectPtr self, AABB* out) { *out = Self(self)->GetBounds(); }
void SetBounds(ObjectPtr self, const AABB* value) { Self(self)->SetBounds(*value); }
void Clear(ObjectPtr self, bool keepVertexLayout) { Self(self)->Clear(keepVertexLayout); }
void RecalculateBounds(ObjectPtr self) { Self(self)->RecalculateBounds(); }
void RecalculateNormals(ObjectPtr self) { Self(self)->RecalculateNormals(); }
void MarkDynamic(ObjectPtr self) { Self(self)->MarkDynamic(); }

// Script combine instances: the mesh's instance ID, the submesh, the matrix and the two lightmap
// scale-offsets (read only when the caller says it has lightmap data).
struct ScriptCombineInstance
{
    int32_t meshInstanceID;
    int32_t subMeshIndex;
    Matrix4x4f transform;
    Vector4f lightmapScaleOffset;
    Vector4f realtimeLightmapScaleOffset;
};

void CombineMeshesFromScript(ObjectPtr self, ArrayPtr instances, bool mergeSubMeshes, bool useMatrices, bool hasLightmapData)
{
    Mesh* mesh = Self(self);
    const uint32_t count = instances != nullptr ? GetScriptingArrayLength(instances) : 0u;
    std::vector<CombineInstance> records(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const ScriptCombineInstance& s = *static_cast<const ScriptCombineInstance*>(ScriptingArrayElementPtr(instances, static_cast<int32_t>(i), sizeof(ScriptCombineInstance)));
        CombineInstance& c = records[i];
        c.mesh = s.meshInstanceID != 0 ? static_cast<Mesh*>(PPtr<Mesh>(s.meshInstanceID)) : nullptr;
        c.subMeshIndex = s.subMeshIndex;
        c.transform = s.transform;
        if (hasLightmapData)
        {
            c.lightmapScaleOffset = s.lightmapScaleOffset;
            c.realtimeLightmapScaleOffset = s.realtimeLightmapScaleOffset;
        }
    }
    CombineMeshes(records.data(), records.size(), *mesh, mergeSubMeshes, useMatrices);
}
} // namespace MeshScripting

// ---- channel arrays ----

void SetMeshComponentFromArrayFromScript(Mesh& mesh, int32_t channel, int32_t channelType, int32_t dimension, Scripting::ArrayPtr values, int32_t count)
{
    const uint32_t n = count > 0 ? static_cast<uint32_t>(count) : 0u;
    bool ok = true;
    auto elements = [&](size_t size) { return MeshScripting::ArrayElements(mesh, values, n, size, ok); };
    switch (channel)
    {
        case kShaderChannelVertex:
            if (const void* p = elements(sizeof(Vector3f)); ok)
                mesh.SetVertices(static_cast<const Vector3f*>(p), p != nullptr ? n : 0);
            return;
        case kShaderChannelNormal:
            if (const void* p = elements(sizeof(Vector3f)); ok)
                mesh.SetNormals(static_cast<const Vector3f*>(p), n);
            return;
        case kShaderChannelTangent:
            if (const void* p = elements(sizeof(Vector4f)); ok)
                mesh.SetTangents(static_cast<const Vector4f*>(p), n);
            return;
        case kShaderChannelColor:
            if (channelType != 0)
            {
                if (const void* p = elements(sizeof(ColorRGBA32)); ok)
                    mesh.SetColors32(static_cast<const ColorRGBA32*>(p), n);
            }
            else if (const void* p = elements(sizeof(ColorRGBAf)); ok)
            {
                mesh.SetColors(static_cast<const ColorRGBAf*>(p), n);
            }
            return;
        default:
            break;
    }
    if (channel >= kShaderChannelTexCoord0 && channel <= kShaderChannelTexCoord7)
    {
        if (dimension < 2 || dimension > 4)
            return;
        const void* p = elements(sizeof(float) * dimension);
        if (ok)
            mesh.SetUV(channel - kShaderChannelTexCoord0, static_cast<const float*>(p), dimension, p != nullptr ? n : 0);
        return;
    }
    ErrorString("Mesh component setting not implemented");
}

Scripting::ArrayPtr AllocExtractMeshComponentFromScript(Mesh& mesh, int32_t channel, int32_t channelType, int32_t dimension)
{
    const uint32_t n = mesh.GetVertexCount();
    if (channel == kShaderChannelColor)
    {
        if (channelType == 0)
        {
            dynamic_array<ColorRGBAf> colors(kMemTempAlloc);
            mesh.ExtractColors(colors);
            Scripting::ArrayPtr array = ScriptingArrayNew(GetCoreScriptingClasses().GetClass(kCore_Color), sizeof(ColorRGBAf), n);
            if (array != nullptr && colors.size() == n && n != 0)
                std::memcpy(ScriptingArrayElementPtr(array, 0, sizeof(ColorRGBAf)), colors.data(), size_t(n) * sizeof(ColorRGBAf));
            return array;
        }
        dynamic_array<ColorRGBA32> colors(kMemTempAlloc);
        mesh.ExtractColors32(colors);
        Scripting::ArrayPtr array = ScriptingArrayNew(GetCoreScriptingClasses().GetClass(kCore_Color32), sizeof(ColorRGBA32), n);
        if (array != nullptr && colors.size() == n && n != 0)
            std::memcpy(ScriptingArrayElementPtr(array, 0, sizeof(ColorRGBA32)), colors.data(), size_t(n) * sizeof(ColorRGBA32));
        return array;
    }
    if (dimension < 2 || dimension > 4 || channel < 0 || channel >= kVertexChannelCount)
        return nullptr;
    static const CoreScriptingClassIndex kClasses[3] = {kCore_Vector2, kCore_Vector3, kCore_Vector4};
    const size_t elementSize = sizeof(float) * dimension;
    Scripting::ArrayPtr array = ScriptingArrayNew(GetCoreScriptingClasses().GetClass(kClasses[dimension - 2]), elementSize, n);
    const VertexData& v = mesh.GetVertexData();
    if (array == nullptr || n == 0 || !v.HasChannel(channel) || v.GetDataPtr() == nullptr)
        return array;
    VertexLayout dst;
    dst.InitSingleChannel(n, channel, {kVertexFormatFloat, static_cast<uint8_t>(dimension)});
    CopyVertexChannels(n, 1u << channel, v, v.GetDataPtr(), dst, static_cast<uint8_t*>(ScriptingArrayElementPtr(array, 0, elementSize)));
    return array;
}

namespace MeshScripting
{
void SetArrayForChannel(ObjectPtr self, int32_t channel, int32_t channelType, int32_t dimension, ArrayPtr values, int32_t count)
{
    SetMeshComponentFromArrayFromScript(*Self(self), channel, channelType, dimension, values, count);
}

ArrayPtr GetAllocArrayFromChannel(ObjectPtr self, int32_t channel, int32_t channelType, int32_t dimension)
{
    return AllocExtractMeshComponentFromScript(*Self(self), channel, channelType, dimension);
}
} // namespace MeshScripting

void RegisterMeshInternalCalls()
{
    using namespace MeshScripting;
#define MESH_ICALL(name, function) AddInternalCall("VivovEngine.Mesh::" name, reinterpret_cast<const void*>(&function))
    MESH_ICALL("Internal_Create", CreateMesh);
    MESH_ICALL("GetIndicesImpl", GetIndices);
    MESH_ICALL("SetIndicesImpl", SetIndices);
    MESH_ICALL("PrintErrorCantAccessChannel", PrintErrorCantAccessChannel);
    MESH_ICALL("HasChannel", HasChannel);
    MESH_ICALL("SetArrayForChannelImpl", SetArrayForChannel);
    MESH_ICALL("GetAllocArrayFromChannelImpl", GetAllocArrayFromChannel);
    MESH_ICALL("get_canAccess", CanAccess);
    MESH_ICALL("get_vertexCount", GetVertexCount);
    MESH_ICALL("get_subMeshCount", GetSubMeshCount);
    MESH_ICALL("get_bounds_Injected", GetBounds);
    MESH_ICALL("set_bounds_Injected", SetBounds);
    MESH_ICALL("ClearImpl", Clear);
    MESH_ICALL("RecalculateBoundsImpl", RecalculateBounds);
    MESH_ICALL("RecalculateNormalsImpl", RecalculateNormals);
    MESH_ICALL("MarkDynamicImpl", MarkDynamic);
    MESH_ICALL("CombineMeshesImpl", CombineMeshesFromScript);
#undef MESH_ICALL
}
