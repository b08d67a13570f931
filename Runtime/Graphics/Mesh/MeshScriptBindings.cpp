#include "Runtime/Graphics/Mesh/MeshScriptBindings.h"

#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/InternalCallRegistry.h"

namespace MeshScripting
{
using Scripting::ObjectPtr;

Mesh* Self(ObjectPtr self)
{
    return GetSelfOrRaise<Mesh>(self);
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

bool CanAccess(ObjectPtr self) { return Self(self)->CanAccessFromScript(); }
int32_t GetVertexCount(ObjectPtr self) { return static_cast<int32_t>(Self(self)->GetVertexCount()); }
int32_t GetSubMeshCount(ObjectPtr self) { return static_cast<int32_t>(Self(self)->GetSubMeshCount()); }
void GetBounds(ObjectPtr self, AABB* out) { *out = Self(self)->GetBounds(); }
void SetBounds(ObjectPtr self, const AABB* value) { Self(self)->SetBounds(*value); }
void Clear(ObjectPtr self, bool keepVertexLayout) { Self(self)->Clear(keepVertexLayout); }
void RecalculateBounds(ObjectPtr self) { Self(self)->RecalculateBounds(); }
void RecalculateNormals(ObjectPtr self) { Self(self)->RecalculateNormals(); }
void MarkDynamic(ObjectPtr self) { Self(self)->MarkDynamic(); }
bool HasChannel(ObjectPtr self, int32_t channel)
{
    Mesh* mesh = Self(self);
    return channel >= 0 && channel < kVertexChannelCount && mesh->HasChannel(channel);
}
} // namespace MeshScripting

void RegisterMeshInternalCalls()
{
    using namespace MeshScripting;
#define MESH_ICALL(name, function) AddInternalCall("VivovEngine.Mesh::" name, reinterpret_cast<const void*>(&function))
    MESH_ICALL("Internal_Create", CreateMesh);
    MESH_ICALL("get_canAccess", CanAccess);
    MESH_ICALL("get_vertexCount", GetVertexCount);
    MESH_ICALL("get_subMeshCount", GetSubMeshCount);
    MESH_ICALL("get_bounds_Injected", GetBounds);
    MESH_ICALL("set_bounds_Injected", SetBounds);
    MESH_ICALL("ClearImpl", Clear);
    MESH_ICALL("RecalculateBoundsImpl", RecalculateBounds);
    MESH_ICALL("RecalculateNormalsImpl", RecalculateNormals);
    MESH_ICALL("MarkDynamicImpl", MarkDynamic);
    MESH_ICALL("HasChannel", HasChannel);
#undef MESH_ICALL
}
