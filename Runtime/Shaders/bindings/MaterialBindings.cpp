// vivov: own unit
// Engine-side bodies of the material and material-property-block internal calls: creation from a
// shader, a material or (no longer supported) a text; the shader, render queue, keywords and
// instancing flag; and the typed property setters and getters by property identifier. Property
// blocks are native-backed: the script object holds the address of an engine property sheet.

#include "Runtime/Shaders/bindings/ShaderBindings.h"

#include <string>
#include <vector>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

namespace
{
using Scripting::ArrayPtr;
using Scripting::ObjectPtr;
using Scripting::StringPtr;

Material* Self(ObjectPtr self)
{
    return GetSelfOrRaise<Material>(self);
}

// Binds the script object to a new material (hide flags 0).
void BindNewMaterial(ObjectPtr script, Material* material)
{
    if (material != nullptr)
        ConnectScriptingWrapperToObject(script, material);
}

void CreateWithShader(ObjectPtr self, ObjectPtr shader)
{
    Shader* s = static_cast<Shader*>(GetCachedPtrFromScriptingWrapper(shader));
    if (s == nullptr)
        RaiseScriptingException(CreateArgumentNullException("shader"));
    BindNewMaterial(self, Material::CreateMaterial(s, 0));
}

void CreateWithMaterial(ObjectPtr self, ObjectPtr source)
{
    Material* m = static_cast<Material*>(GetCachedPtrFromScriptingWrapper(source));
    if (m == nullptr)
        RaiseScriptingException(CreateArgumentNullException("source"));
    BindNewMaterial(self, Material::CreateMaterialCopy(m, 0));
}

void CreateWithString(ObjectPtr self)
{
    ErrorString("Trying to create a material from string - this is no longer supported.");
    if (Shader* error = Shader::GetErrorShader())
        BindNewMaterial(self, Material::CreateMaterial(error, 0));
}

ObjectPtr GetShader(ObjectPtr self)
{
    return Scripting::ScriptingWrapperFor(Self(self)->GetShader());
}

void SetShader(ObjectPtr self, ObjectPtr shader)
{
    Material* m = Self(self);
    m->SetShader(static_cast<Shader*>(GetCachedPtrFromScriptingWrapper(shader)));
}

bool HasProperty(ObjectPtr self, int32_t id) { return Self(self)->HasProperty(id); }
int32_t GetRenderQueue(ObjectPtr self) { return Self(self)->GetActualRenderQueue(); }
void SetRenderQueue(ObjectPtr self, int32_t queue) { Self(self)->SetCustomRenderQueue(queue); }

void EnableKeyword(ObjectPtr self, StringPtr keyword)
{
    Material* m = Self(self);
    ScriptingStringArgument name(keyword);
    m->EnableKeyword(name.c_str());
}

void DisableKeyword(ObjectPtr self, StringPtr keyword)
{
    Material* m = Self(self);
    ScriptingStringArgument name(keyword);
    m->DisableKeyword(name.c_str());
}

bool IsKeywordEnabled(ObjectPtr self, StringPtr keyword)
{
    Material* m = Self(self);
    ScriptingStringArgument name(keyword);
    return m->IsKeywordEnabled(name.IsNull() ? nullptr : name.c_str());
}

ArrayPtr GetShaderKeywords(ObjectPtr self)
{
    const std::vector<std::string> keywords = Self(self)->GetShaderKeywords();
    Scripting::ClassPtr stringClass = GetCommonScriptingClasses().string;
    if (stringClass == nullptr)
        RaiseArgumentException("Cannot unmarshal. No scripting class type for element!");
    ArrayPtr array = ScriptingArrayNew(stringClass, sizeof(void*), static_cast<uint32_t>(keywords.size()));
    for (size_t i = 0; i < keywords.size(); ++i)
        ScriptingArraySetObject(array, static_cast<int32_t>(i), reinterpret_cast<ObjectPtr>(ScriptingStringNew(keywords[i].c_str())));
    return array;
}

void SetShaderKeywords(ObjectPtr self, ArrayPtr keywords)
{
    Material* m = Self(self);
    std::vector<std::string> names;
    const uint32_t count = GetScriptingArrayLength(keywords);
    names.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        StringPtr element = *static_cast<StringPtr*>(ScriptingArrayElementPtr(keywords, static_cast<int32_t>(i), sizeof(void*)));
        names.push_back(element != nullptr ? ScriptingStringToCoreString(element).c_str() : "");
    }
    m->SetShaderKeywords(names);
}

bool GetEnableInstancing(ObjectPtr self) { return Self(self)->GetEnableInstancingVariants(); }
void SetEnableInstancing(ObjectPtr self, bool value) { Self(self)->SetEnableInstancingVariants(value); }
int32_t GetPassCount(ObjectPtr self) { return Self(self)->GetPassCount(); }

void CopyPropertiesFromMaterial(ObjectPtr self, ObjectPtr other)
{
    Material* m = Self(self);
    Material* source = static_cast<Material*>(GetCachedPtrFromScriptingWrapper(other));
    if (source == nullptr)
    {
        ErrorString("Trying to copy properties from null material.");
        return;
    }
    m->CopyPropertiesFromMaterial(*source);
}

void SetFloat(ObjectPtr self, int32_t id, float value) { Self(self)->SetFloat(id, value); }
void SetColor(ObjectPtr self, int32_t id, const ColorRGBAf* value) { Self(self)->SetColor(id, *value); }
void SetMatrix(ObjectPtr self, int32_t id, const Matrix4x4f* value) { Self(self)->SetMatrix(id, value->GetPtr()); }

void SetTexture(ObjectPtr self, int32_t id, ObjectPtr texture)
{
    Self(self)->SetTexture(id, texture != nullptr ? GetInstanceIDFromScriptingWrapper(texture) : 0);
}

float GetFloat(ObjectPtr self, int32_t id) { return Self(self)->GetFloat(id); }
void GetColor(ObjectPtr self, int32_t id, ColorRGBAf* out) { *out = Self(self)->GetColor(id); }

ObjectPtr GetTexture(ObjectPtr self, int32_t id)
{
    const int32_t texture = Self(self)->GetTexture(id);
    return texture != 0 ? Scripting::ScriptingWrapperFor(PPtr<Object>(texture).Dereference()) : nullptr;
}

void GetTextureScaleAndOffset(ObjectPtr self, int32_t id, float* out)
{
    Self(self)->GetTextureScaleAndOffsetFromScript(id, out);
}

// One half of the pair replaced, the other kept.
void SetTextureOffset(ObjectPtr self, int32_t id, const Vector2f* offset)
{
    Self(self)->SetTextureOffsetFromScript(id, *offset);
}

void SetTextureScale(ObjectPtr self, int32_t id, const Vector2f* scale)
{
    Self(self)->SetTextureScaleFromScript(id, *scale);
}

// ---- property blocks ----

void* CreateBlock()
{
    return VIVOV_NEW(ShaderPropertySheet, kMemRenderer, kMemRenderer);
}

void DestroyBlock(void* block)
{
    if (block != nullptr)
        static_cast<ShaderPropertySheet*>(block)->Release();
}

ShaderPropertySheet* Block(ObjectPtr self)
{
    return GetNativeSelfOrRaise<ShaderPropertySheet>(self);
}

void BlockSetFloat(ObjectPtr self, int32_t id, float value)
{
    Block(self)->SetFloat(FastPropertyName::FromID(id), value);
}

void BlockSetVector(ObjectPtr self, int32_t id, const float* value)
{
    Block(self)->SetVector(FastPropertyName::FromID(id), value);
}

void BlockSetColor(ObjectPtr self, int32_t id, const float* value)
{
    Block(self)->SetVector(FastPropertyName::FromID(id), value, kShaderPropSetGamma);
}

template<class F>
void Add(const char* name, F function)
{
    AddInternalCall(name, reinterpret_cast<const void*>(function));
}
} // namespace

void RegisterMaterialInternalCalls()
{
    Add("VivovEngine.Material::CreateWithShader", &CreateWithShader);
    Add("VivovEngine.Material::CreateWithMaterial", &CreateWithMaterial);
    Add("VivovEngine.Material::CreateWithString", &CreateWithString);
    Add("VivovEngine.Material::get_shader", &GetShader);
    Add("VivovEngine.Material::set_shader", &SetShader);
    Add("VivovEngine.Material::HasProperty", &HasProperty);
    Add("VivovEngine.Material::get_renderQueue", &GetRenderQueue);
    Add("VivovEngine.Material::set_renderQueue", &SetRenderQueue);
    Add("VivovEngine.Material::EnableKeyword", &EnableKeyword);
    Add("VivovEngine.Material::DisableKeyword", &DisableKeyword);
    Add("VivovEngine.Material::IsKeywordEnabled", &IsKeywordEnabled);
    Add("VivovEngine.Material::GetShaderKeywords", &GetShaderKeywords);
    Add("VivovEngine.Material::SetShaderKeywords", &SetShaderKeywords);
    Add("VivovEngine.Material::get_enableInstancing", &GetEnableInstancing);
    Add("VivovEngine.Material::set_enableInstancing", &SetEnableInstancing);
    Add("VivovEngine.Material::get_passCount", &GetPassCount);
    Add("VivovEngine.Material::CopyPropertiesFromMaterial", &CopyPropertiesFromMaterial);
    Add("VivovEngine.Material::SetFloatImpl", &SetFloat);
    Add("VivovEngine.Material::SetColorImpl_Injected", &SetColor);
    Add("VivovEngine.Material::SetMatrixImpl_Injected", &SetMatrix);
    Add("VivovEngine.Material::SetTextureImpl", &SetTexture);
    Add("VivovEngine.Material::GetFloatImpl", &GetFloat);
    Add("VivovEngine.Material::GetColorImpl_Injected", &GetColor);
    Add("VivovEngine.Material::GetTextureImpl", &GetTexture);
    Add("VivovEngine.Material::GetTextureScaleAndOffsetImpl_Injected", &GetTextureScaleAndOffset);
    Add("VivovEngine.Material::SetTextureOffsetImpl_Injected", &SetTextureOffset);
    Add("VivovEngine.Material::SetTextureScaleImpl_Injected", &SetTextureScale);
    Add("VivovEngine.MaterialPropertyBlock::CreateImpl", &CreateBlock);
    Add("VivovEngine.MaterialPropertyBlock::DestroyImpl", &DestroyBlock);
    Add("VivovEngine.MaterialPropertyBlock::SetFloatImpl", &BlockSetFloat);
    Add("VivovEngine.MaterialPropertyBlock::SetVectorImpl_Injected", &BlockSetVector);
    Add("VivovEngine.MaterialPropertyBlock::SetColorImpl_Injected", &BlockSetColor);
}
