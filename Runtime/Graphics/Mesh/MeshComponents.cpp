// Registration of the mesh components (MeshFilter, MeshRenderer) and their script calls.

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/MeshScriptBindings.h"
#include "Runtime/Graphics/Mesh/MeshStreamedLoad.h"
#include "Runtime/Misc/PlayerStartupList.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "serialization/ObjectTransferRegistration.h"
#include "serialization/TransferRegistries.h"
#include "Runtime/Transform/Transform.h"

void BindMeshComponentClasses()
{
    NativeClassBinding filter;
    filter.factory = &ProduceNativeObject<MeshFilter>;
    filter.size = sizeof(MeshFilter);
    filter.callbacks.staticInitialize = &MeshFilter::InitializeClass;
    BindNativeClass(NativeType::MeshFilter, filter);
    RegisterObjectTransfer<MeshFilter>();

    NativeClassBinding renderer;
    renderer.factory = &ProduceNativeObject<MeshRenderer>;
    renderer.size = sizeof(MeshRenderer);
    renderer.callbacks.staticInitialize = &MeshRenderer::InitializeClass;
    renderer.callbacks.cleanup = &MeshRenderer::CleanupClass;
    BindNativeClass(NativeType::MeshRenderer, renderer);
    RegisterObjectTransfer<MeshRenderer>();
    // Older files name the filter's mesh "m_LodMesh".
    RegisterAllowedNameConversion("MeshFilter", "m_LodMesh", "m_Mesh");
}

void RegisterMeshComponentsModule()
{
    AddPlayerModuleClassBinder(&BindMeshComponentClasses);
    RegisterMeshStreamingStaticInit();
}

// ---- script calls ----

namespace
{
using Scripting::ObjectPtr;

MeshFilter* FilterSelf(ObjectPtr self)
{
    return GetSelfOrRaise<MeshFilter>(self);
}

Mesh* MeshOfWrapper(ObjectPtr object)
{
    Object* native = object != nullptr ? GetCachedPtrFromScriptingWrapper(object) : nullptr;
    return native != nullptr && native->Is<Mesh>() ? static_cast<Mesh*>(native) : nullptr;
}

ObjectPtr FilterGetSharedMesh(ObjectPtr self) { return Scripting::ScriptingWrapperFor(FilterSelf(self)->GetSharedMesh()); }
void FilterSetSharedMesh(ObjectPtr self, ObjectPtr mesh)
{
    Mesh* m = MeshOfWrapper(mesh);
    FilterSelf(self)->SetSharedMesh(m != nullptr ? m->GetInstanceID() : 0);
}
ObjectPtr FilterGetMesh(ObjectPtr self) { return Scripting::ScriptingWrapperFor(FilterSelf(self)->GetInstantiatedMesh()); }
void FilterSetMesh(ObjectPtr self, ObjectPtr mesh) { FilterSelf(self)->SetInstantiatedMesh(MeshOfWrapper(mesh)); }
} // namespace

void RegisterMeshComponentInternalCalls()
{
#define MF_ICALL(name, function) AddInternalCall("VivovEngine.MeshFilter::" name, reinterpret_cast<const void*>(&function))
    MF_ICALL("get_sharedMesh", FilterGetSharedMesh);
    MF_ICALL("set_sharedMesh", FilterSetSharedMesh);
    MF_ICALL("get_mesh", FilterGetMesh);
    MF_ICALL("set_mesh", FilterSetMesh);
#undef MF_ICALL
    RegisterMeshInternalCalls();
}
