#include "scripting/engine/Material.h"

#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/Bindings.h"
#include "scripting/engine/Shader.h"
#include "scripting/engine/Texture.h"

namespace VivovEngine
{
namespace
{
// The main colour and main texture of the common shaders.
const char* const kMainColorName = "_Color";
const char* const kMainTextureName = "_MainTex";

int32_t ID(Managed::String* name)
{
    return Shader::PropertyToID(name);
}

int32_t ID(const char* name)
{
    return Shader::PropertyToID(Managed::String::New(name));
}

Vector4 ScaleAndOffset(Material* m, int32_t nameID)
{
    Vector4 v{};
    Bound<"VivovEngine.Material::GetTextureScaleAndOffsetImpl_Injected(System.Int32,VivovEngine.Vector4&)",
          void (*)(Material*, int32_t, Vector4*)>()(m, nameID, &v);
    return v;
}
} // namespace

Material* Material::New(Shader* shader)
{
    auto* m = Managed::New<Material>();
    Bound<"VivovEngine.Material::CreateWithShader(VivovEngine.Material,VivovEngine.Shader)", void (*)(Material*, Shader*)>()(m, shader);
    return m;
}

Material* Material::New(Material* source)
{
    auto* m = Managed::New<Material>();
    Bound<"VivovEngine.Material::CreateWithMaterial(VivovEngine.Material,VivovEngine.Material)", void (*)(Material*, Material*)>()(m, source);
    return m;
}

Material* Material::New(Managed::String* text)
{
    (void)text;
    auto* m = Managed::New<Material>();
    Bound<"VivovEngine.Material::CreateWithString(VivovEngine.Material)", void (*)(Material*)>()(m);
    return m;
}

Shader* Material::shader() { return Bound<"VivovEngine.Material::get_shader()", Shader* (*)(Material*)>()(this); }
void Material::set_shader(Shader* v) { Bound<"VivovEngine.Material::set_shader(VivovEngine.Shader)", void (*)(Material*, Shader*)>()(this, v); }
Color Material::color() { return GetColor(ID(kMainColorName)); }
void Material::set_color(Color v) { SetColor(ID(kMainColorName), v); }
Texture* Material::mainTexture() { return GetTexture(ID(kMainTextureName)); }
void Material::set_mainTexture(Texture* v) { SetTexture(ID(kMainTextureName), v); }
int32_t Material::renderQueue() { return Bound<"VivovEngine.Material::get_renderQueue()", int32_t (*)(Material*)>()(this); }
void Material::set_renderQueue(int32_t v) { Bound<"VivovEngine.Material::set_renderQueue(System.Int32)", void (*)(Material*, int32_t)>()(this, v); }

Managed::ArrayOf<Managed::String*> Material::shaderKeywords()
{
    return Bound<"VivovEngine.Material::GetShaderKeywords()", Managed::ArrayOf<Managed::String*> (*)(Material*)>()(this);
}

void Material::set_shaderKeywords(Managed::ArrayOf<Managed::String*> v)
{
    Bound<"VivovEngine.Material::SetShaderKeywords(System.String[])", void (*)(Material*, Managed::ArrayOf<Managed::String*>)>()(this, v);
}

bool Material::enableInstancing() { return Bound<"VivovEngine.Material::get_enableInstancing()", bool (*)(Material*)>()(this); }
void Material::set_enableInstancing(bool v)
{
    Bound<"VivovEngine.Material::set_enableInstancing(System.Boolean)", void (*)(Material*, bool)>()(this, v);
}
int32_t Material::passCount() { return Bound<"VivovEngine.Material::get_passCount()", int32_t (*)(Material*)>()(this); }

bool Material::HasProperty(int32_t id) { return Bound<"VivovEngine.Material::HasProperty(System.Int32)", bool (*)(Material*, int32_t)>()(this, id); }
bool Material::HasProperty(Managed::String* name) { return HasProperty(ID(name)); }
void Material::EnableKeyword(Managed::String* k)
{
    Bound<"VivovEngine.Material::EnableKeyword(System.String)", void (*)(Material*, Managed::String*)>()(this, k);
}
void Material::DisableKeyword(Managed::String* k)
{
    Bound<"VivovEngine.Material::DisableKeyword(System.String)", void (*)(Material*, Managed::String*)>()(this, k);
}
bool Material::IsKeywordEnabled(Managed::String* k)
{
    return Bound<"VivovEngine.Material::IsKeywordEnabled(System.String)", bool (*)(Material*, Managed::String*)>()(this, k);
}
bool Material::SetPass(int32_t pass) { return Bound<"VivovEngine.Material::SetPass(System.Int32)", bool (*)(Material*, int32_t)>()(this, pass); }
void Material::CopyPropertiesFromMaterial(Material* source)
{
    Bound<"VivovEngine.Material::CopyPropertiesFromMaterial(VivovEngine.Material)", void (*)(Material*, Material*)>()(this, source);
}

void Material::SetFloat(int32_t id, float v)
{
    Bound<"VivovEngine.Material::SetFloatImpl(System.Int32,System.Single)", void (*)(Material*, int32_t, float)>()(this, id, v);
}
void Material::SetFloat(Managed::String* name, float v) { SetFloat(ID(name), v); }
// No integer storage: an int is kept as the nearest float.
void Material::SetInt(int32_t id, int32_t v) { SetFloat(id, static_cast<float>(v)); }
void Material::SetInt(Managed::String* name, int32_t v) { SetFloat(ID(name), static_cast<float>(v)); }
void Material::SetColor(int32_t id, Color v)
{
    Bound<"VivovEngine.Material::SetColorImpl_Injected(System.Int32,VivovEngine.Color&)", void (*)(Material*, int32_t, Color*)>()(this, id, &v);
}
void Material::SetColor(Managed::String* name, Color v) { SetColor(ID(name), v); }
// Vectors share the colour storage, component for component.
void Material::SetVector(int32_t id, Vector4 v) { SetColor(id, Color(v.x, v.y, v.z, v.w)); }
void Material::SetMatrix(int32_t id, Matrix4x4 v)
{
    Bound<"VivovEngine.Material::SetMatrixImpl_Injected(System.Int32,VivovEngine.Matrix4x4&)", void (*)(Material*, int32_t, Matrix4x4*)>()(this, id,
                                                                                                                                        &v);
}
void Material::SetTexture(int32_t id, Texture* v)
{
    Bound<"VivovEngine.Material::SetTextureImpl(System.Int32,VivovEngine.Texture)", void (*)(Material*, int32_t, Texture*)>()(this, id, v);
}
void Material::SetTexture(Managed::String* name, Texture* v) { SetTexture(ID(name), v); }
void Material::SetTextureOffset(int32_t id, Vector2 v)
{
    Bound<"VivovEngine.Material::SetTextureOffsetImpl_Injected(System.Int32,VivovEngine.Vector2&)", void (*)(Material*, int32_t, Vector2*)>()(this, id,
                                                                                                                                          &v);
}
void Material::SetTextureOffset(Managed::String* name, Vector2 v) { SetTextureOffset(ID(name), v); }
void Material::SetTextureScale(int32_t id, Vector2 v)
{
    Bound<"VivovEngine.Material::SetTextureScaleImpl_Injected(System.Int32,VivovEngine.Vector2&)", void (*)(Material*, int32_t, Vector2*)>()(this, id,
                                                                                                                                         &v);
}
void Material::SetTextureScale(Managed::String* name, Vector2 v) { SetTextureScale(ID(name), v); }
float Material::GetFloat(int32_t id) { return Bound<"VivovEngine.Material::GetFloatImpl(System.Int32)", float (*)(Material*, int32_t)>()(this, id); }
Color Material::GetColor(int32_t id)
{
    Color c{};
    Bound<"VivovEngine.Material::GetColorImpl_Injected(System.Int32,VivovEngine.Color&)", void (*)(Material*, int32_t, Color*)>()(this, id, &c);
    return c;
}
Color Material::GetColor(Managed::String* name) { return GetColor(ID(name)); }
Vector4 Material::GetVector(int32_t id)
{
    const Color c = GetColor(id);
    return Vector4(c.r, c.g, c.b, c.a);
}
Texture* Material::GetTexture(int32_t id)
{
    return Bound<"VivovEngine.Material::GetTextureImpl(System.Int32)", Texture* (*)(Material*, int32_t)>()(this, id);
}
Texture* Material::GetTexture(Managed::String* name) { return GetTexture(ID(name)); }
Vector2 Material::GetTextureOffset(int32_t id)
{
    const Vector4 v = ScaleAndOffset(this, id);
    return Vector2(v.z, v.w);
}
Vector2 Material::GetTextureScale(int32_t id)
{
    const Vector4 v = ScaleAndOffset(this, id);
    return Vector2(v.x, v.y);
}

// ---- MaterialPropertyBlock ----

MaterialPropertyBlock* MaterialPropertyBlock::New()
{
    auto* b = Managed::New<MaterialPropertyBlock>();
    b->m_Ptr = Bound<"VivovEngine.MaterialPropertyBlock::CreateImpl()", void* (*)()>()();
    return b;
}

void MaterialPropertyBlock::SetFloat(Managed::String* name, float v)
{
    Bound<"VivovEngine.MaterialPropertyBlock::SetFloatImpl(System.Int32,System.Single)", void (*)(MaterialPropertyBlock*, int32_t, float)>()(
        this, ID(name), v);
}

void MaterialPropertyBlock::SetVector(Managed::String* name, Vector4 v)
{
    Bound<"VivovEngine.MaterialPropertyBlock::SetVectorImpl_Injected(System.Int32,VivovEngine.Vector4&)",
          void (*)(MaterialPropertyBlock*, int32_t, Vector4*)>()(this, ID(name), &v);
}

void MaterialPropertyBlock::SetColor(Managed::String* name, Color v)
{
    Bound<"VivovEngine.MaterialPropertyBlock::SetColorImpl_Injected(System.Int32,VivovEngine.Color&)",
          void (*)(MaterialPropertyBlock*, int32_t, Color*)>()(this, ID(name), &v);
}

void MaterialPropertyBlock::Dispose()
{
    if (m_Ptr == nullptr)
        return;
    Bound<"VivovEngine.MaterialPropertyBlock::DestroyImpl(System.IntPtr)", void (*)(void*)>()(m_Ptr);
    m_Ptr = nullptr;
}

void MaterialPropertyBlock::Finalize(MaterialPropertyBlock* block)
{
    block->Dispose();
}

void RegisterMaterialClasses(Managed::Image* image)
{
    using namespace Managed;
    DefineClass<Material>(image, "VivovEngine", "Material")
        .Method("HasProperty", static_cast<bool (Material::*)(int32_t)>(&Material::HasProperty))
        .Method("SetFloat", static_cast<void (Material::*)(int32_t, float)>(&Material::SetFloat))
        .Method("GetTexture", static_cast<Texture* (Material::*)(int32_t)>(&Material::GetTexture));
    DefineClass<MaterialPropertyBlock>(image, "VivovEngine", "MaterialPropertyBlock")
        .Sealed()
        .Field("m_Ptr", &MaterialPropertyBlock::m_Ptr, kFieldFamily)
        .Method("Dispose", &MaterialPropertyBlock::Dispose)
        .Finalizer(&MaterialPropertyBlock::Finalize);
}
} // namespace VivovEngine
