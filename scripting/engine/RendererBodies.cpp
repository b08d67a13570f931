// Engine-side bodies of VivovEngine.Renderer's internal calls: enable state and visibility, the
// flag-word settings, sorting layer and order, probe settings, bounds, the material list with its
// per-renderer instances, and the renderer-wide property block. Every body raises the
// null-reference error for a destroyed or missing renderer.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Graphics/Renderer/Renderer.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Transform/Transform.h"
#include "platform/managed/Exceptions.h"
#include "platform/managed/Metadata.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/DeviceBodies.h"

namespace VivovEngine
{
namespace
{
using Scripting::ObjectPtr;

struct ScriptBounds
{
    Vector3f center, extents;
};
static_assert(sizeof(ScriptBounds) == 24);

::Renderer* Self(ObjectPtr self)
{
    return GetSelfOrRaise<::Renderer>(self);
}

bool GetEnabled(ObjectPtr s) { return Self(s)->GetEnabled(); }
void SetEnabled(ObjectPtr s, bool v) { Self(s)->SetEnabled(v); }
bool GetIsVisible(ObjectPtr s) { return Self(s)->IsVisibleInScene(); }
int32_t GetShadowCastingMode(ObjectPtr s) { return static_cast<int32_t>(Self(s)->GetShadowCastingMode()); }
void SetShadowCastingMode(ObjectPtr s, int32_t v) { Self(s)->SetShadowCastingMode(v); }
bool GetReceiveShadows(ObjectPtr s) { return Self(s)->GetReceiveShadows(); }
void SetReceiveShadows(ObjectPtr s, bool v) { Self(s)->SetReceiveShadows(v); }
int32_t GetMotionVectors(ObjectPtr s) { return static_cast<int32_t>(Self(s)->GetFlagBits(kRendererMotionVectorsShift, 3u)); }
void SetMotionVectors(ObjectPtr s, int32_t v) { Self(s)->SetFlagBits(kRendererMotionVectorsShift, 3u, static_cast<uint32_t>(v)); }
int32_t GetLightProbeUsage(ObjectPtr s) { return static_cast<int32_t>(Self(s)->GetLightProbeUsage()); }
void SetLightProbeUsage(ObjectPtr s, int32_t v) { Self(s)->SetFlagBits(kRendererLightProbeShift, 7u, static_cast<uint32_t>(v)); }
int32_t GetReflectionProbeUsage(ObjectPtr s) { return static_cast<int32_t>(Self(s)->GetFlagBits(kRendererReflectionProbeShift, 3u)); }
void SetReflectionProbeUsage(ObjectPtr s, int32_t v)
{
    Self(s)->SetFlagBits(kRendererReflectionProbeShift, 3u, static_cast<uint32_t>(v));
}
bool GetAllowOcclusion(ObjectPtr s) { return Self(s)->GetDynamicOccludee(); }
void SetAllowOcclusion(ObjectPtr s, bool v) { Self(s)->SetDynamicOccludee(v); }

Scripting::StringPtr GetSortingLayerName(ObjectPtr s) { return ScriptingStringNew(Self(s)->GetSortingLayerName().c_str()); }
void SetSortingLayerName(ObjectPtr s, Scripting::StringPtr name)
{
    ::Renderer* r = Self(s);
    r->SetSortingLayerName(ScriptingStringToCoreString(name));
}
int32_t GetSortingLayerID(ObjectPtr s) { return Self(s)->GetSortingLayerID(); }
void SetSortingLayerID(ObjectPtr s, int32_t id) { Self(s)->SetSortingLayerID(id); }
int32_t GetSortingOrder(ObjectPtr s) { return Self(s)->GetSortingOrder(); }
void SetSortingOrder(ObjectPtr s, int32_t v) { Self(s)->SetSortingOrder(static_cast<int16_t>(v)); }

ObjectPtr GetProxyVolumeOverride(ObjectPtr s)
{
    return Scripting::ScriptingWrapperFor(InstanceIDMap::Find(Self(s)->GetLightProbeVolumeOverride()));
}
void SetProxyVolumeOverride(ObjectPtr s, ObjectPtr go)
{
    ::Renderer* r = Self(s);
    r->SetLightProbeVolumeOverride(go != nullptr ? GetInstanceIDFromScriptingWrapper(go) : 0);
}
ObjectPtr GetProbeAnchor(ObjectPtr s) { return Scripting::ScriptingWrapperFor(InstanceIDMap::Find(Self(s)->GetProbeAnchor())); }
void SetProbeAnchor(ObjectPtr s, ObjectPtr anchor)
{
    ::Renderer* r = Self(s);
    r->SetProbeAnchor(anchor != nullptr ? GetInstanceIDFromScriptingWrapper(anchor) : 0);
}
void GetBounds(ObjectPtr s, ScriptBounds* out)
{
    const AABB bounds = Self(s)->GetWorldBounds();
    *out = ScriptBounds{bounds.m_Center, bounds.m_Extent};
}

// ---- materials ----

Scripting::ClassPtr MaterialClass()
{
    const Managed::Image* image = Managed::OpenAssembly(kCoreModuleAssembly);
    return image != nullptr ? image->FindClass("VivovEngine", "Material") : nullptr;
}

Scripting::ArrayPtr NewMaterialArray(uint32_t count)
{
    return ScriptingArrayNew(MaterialClass(), sizeof(void*), count);
}

ObjectPtr GetMaterial(ObjectPtr s)
{
    return Scripting::ScriptingWrapperFor(Self(s)->AcquireInstantiatedMaterial(0, true));
}
ObjectPtr GetSharedMaterial(ObjectPtr s)
{
    ::Renderer* r = Self(s);
    return r->GetMaterialCount() > 0 ? Scripting::ScriptingWrapperFor(r->GetMaterial(0)) : nullptr;
}
void SetMaterial(ObjectPtr s, ObjectPtr material)
{
    ::Renderer* r = Self(s);
    if (r->GetMaterialCount() == 0)
        r->SetMaterialCount(1);
    r->SetMaterial(material != nullptr ? GetInstanceIDFromScriptingWrapper(material) : 0, 0);
}
Scripting::ArrayPtr GetMaterialArray(ObjectPtr s)
{
    ::Renderer* r = Self(s);
    const int count = r->GetMaterialCount();
    // Instances first: making one may grow nothing here (every index is below the count).
    std::vector<::Material*> instances;
    for (int i = 0; i < count; ++i)
        instances.push_back(r->AcquireInstantiatedMaterial(i, true));
    Scripting::ArrayPtr array = NewMaterialArray(static_cast<uint32_t>(count));
    for (int i = 0; i < count && array != nullptr; ++i)
        ScriptingArraySetObject(array, i, Scripting::ScriptingWrapperFor(instances[static_cast<size_t>(i)]));
    return array;
}
Scripting::ArrayPtr GetSharedMaterialArray(ObjectPtr s)
{
    ::Renderer* r = Self(s);
    const int count = r->GetMaterialCount();
    Scripting::ArrayPtr array = NewMaterialArray(static_cast<uint32_t>(count));
    for (int i = 0; i < count && array != nullptr; ++i)
        ScriptingArraySetObject(array, i, Scripting::ScriptingWrapperFor(r->GetMaterial(i)));
    return array;
}
void SetMaterialArray(ObjectPtr s, Scripting::ArrayPtr materials)
{
    ::Renderer* r = Self(s);
    if (materials == nullptr)
        Managed::RaiseArgumentNull("materials");
    const uint32_t count = GetScriptingArrayLength(materials);
    r->SetMaterialCount(static_cast<int>(count));
    for (uint32_t i = 0; i < count; ++i)
    {
        ObjectPtr element = *static_cast<ObjectPtr*>(ScriptingArrayElementPtr(materials, static_cast<int32_t>(i), sizeof(ObjectPtr)));
        r->SetMaterial(element != nullptr ? GetInstanceIDFromScriptingWrapper(element) : 0, static_cast<int>(i));
    }
}

// ---- property block (a native-backed script object holding a property sheet) ----

void SetPropertyBlock(ObjectPtr s, ObjectPtr block)
{
    ::Renderer* r = Self(s);
    ShaderPropertySheet* sheet = block != nullptr ? static_cast<ShaderPropertySheet*>(GetNativePtrFromScriptingWrapper(block)) : nullptr;
    if (sheet == nullptr)
    {
        r->ClearCustomProperties();
        return;
    }
    sheet->ComputeHashes();
    r->SetCustomProperties(*sheet);
}
void GetPropertyBlock(ObjectPtr s, ObjectPtr block)
{
    ::Renderer* r = Self(s);
    if (block == nullptr)
        Managed::RaiseArgumentNull("dest");
    ShaderPropertySheet* sheet = static_cast<ShaderPropertySheet*>(GetNativePtrFromScriptingWrapper(block));
    if (sheet == nullptr)
        Managed::RaiseArgumentNull("dest");
    if (ShaderPropertySheet* own = r->GetCustomProperties())
        *sheet = *own;
    else
        sheet->Clear(true);
}

template<class F>
void AddRendererCall(const char* name, F function)
{
    ::AddInternalCall(name, reinterpret_cast<const void*>(function));
}
} // namespace

void RegisterRendererInternalCalls()
{
    AddRendererCall("VivovEngine.Renderer::get_enabled", &GetEnabled);
    AddRendererCall("VivovEngine.Renderer::set_enabled", &SetEnabled);
    AddRendererCall("VivovEngine.Renderer::get_isVisible", &GetIsVisible);
    AddRendererCall("VivovEngine.Renderer::get_shadowCastingMode", &GetShadowCastingMode);
    AddRendererCall("VivovEngine.Renderer::set_shadowCastingMode", &SetShadowCastingMode);
    AddRendererCall("VivovEngine.Renderer::get_receiveShadows", &GetReceiveShadows);
    AddRendererCall("VivovEngine.Renderer::set_receiveShadows", &SetReceiveShadows);
    AddRendererCall("VivovEngine.Renderer::get_motionVectorGenerationMode", &GetMotionVectors);
    AddRendererCall("VivovEngine.Renderer::set_motionVectorGenerationMode", &SetMotionVectors);
    AddRendererCall("VivovEngine.Renderer::get_lightProbeUsage", &GetLightProbeUsage);
    AddRendererCall("VivovEngine.Renderer::set_lightProbeUsage", &SetLightProbeUsage);
    AddRendererCall("VivovEngine.Renderer::get_reflectionProbeUsage", &GetReflectionProbeUsage);
    AddRendererCall("VivovEngine.Renderer::set_reflectionProbeUsage", &SetReflectionProbeUsage);
    AddRendererCall("VivovEngine.Renderer::get_allowOcclusionWhenDynamic", &GetAllowOcclusion);
    AddRendererCall("VivovEngine.Renderer::set_allowOcclusionWhenDynamic", &SetAllowOcclusion);
    AddRendererCall("VivovEngine.Renderer::get_sortingLayerName", &GetSortingLayerName);
    AddRendererCall("VivovEngine.Renderer::set_sortingLayerName", &SetSortingLayerName);
    AddRendererCall("VivovEngine.Renderer::get_sortingLayerID", &GetSortingLayerID);
    AddRendererCall("VivovEngine.Renderer::set_sortingLayerID", &SetSortingLayerID);
    AddRendererCall("VivovEngine.Renderer::get_sortingOrder", &GetSortingOrder);
    AddRendererCall("VivovEngine.Renderer::set_sortingOrder", &SetSortingOrder);
    AddRendererCall("VivovEngine.Renderer::get_lightProbeProxyVolumeOverride", &GetProxyVolumeOverride);
    AddRendererCall("VivovEngine.Renderer::set_lightProbeProxyVolumeOverride", &SetProxyVolumeOverride);
    AddRendererCall("VivovEngine.Renderer::get_probeAnchor", &GetProbeAnchor);
    AddRendererCall("VivovEngine.Renderer::set_probeAnchor", &SetProbeAnchor);
    AddRendererCall("VivovEngine.Renderer::get_bounds_Injected", &GetBounds);
    AddRendererCall("VivovEngine.Renderer::GetMaterial", &GetMaterial);
    AddRendererCall("VivovEngine.Renderer::GetSharedMaterial", &GetSharedMaterial);
    AddRendererCall("VivovEngine.Renderer::SetMaterial", &SetMaterial);
    AddRendererCall("VivovEngine.Renderer::GetMaterialArray", &GetMaterialArray);
    AddRendererCall("VivovEngine.Renderer::GetSharedMaterialArray", &GetSharedMaterialArray);
    AddRendererCall("VivovEngine.Renderer::SetMaterialArray", &SetMaterialArray);
    AddRendererCall("VivovEngine.Renderer::Internal_SetPropertyBlock", &SetPropertyBlock);
    AddRendererCall("VivovEngine.Renderer::Internal_GetPropertyBlock", &GetPropertyBlock);
}
} // namespace VivovEngine
