#pragma once
// VivovEngine.Material (a shader with its property values, keywords and render queue) and
// VivovEngine.MaterialPropertyBlock (script-owned property overrides held by the engine). The
// engine keeps every value; the by-name forms turn the name into a property identifier first.

#include <cstdint>

#include "platform/managed/ManagedObject.h"
#include "scripting/engine/Color.h"
#include "scripting/engine/Object.h"
#include "scripting/engine/Quaternion.h"
#include "scripting/engine/Vector.h"

namespace Managed
{
class Image;
class String;
}

namespace VivovEngine
{
class Shader;
class Texture;

class Material : public Object
{
public:
    using Super = Object;

    // The three constructors: for a shader, as a copy of a material, and from a text (which is no
    // longer supported: the material gets the error shader).
    static Material* New(Shader* shader);
    static Material* New(Material* source);
    static Material* New(Managed::String* text);

    Shader* shader();
    void set_shader(Shader* value);
    Color color();
    void set_color(Color value);
    Texture* mainTexture();
    void set_mainTexture(Texture* value);
    int32_t renderQueue();
    void set_renderQueue(int32_t value);
    Managed::ArrayOf<Managed::String*> shaderKeywords();
    void set_shaderKeywords(Managed::ArrayOf<Managed::String*> value);
    bool enableInstancing();
    void set_enableInstancing(bool value);
    int32_t passCount();

    bool HasProperty(int32_t nameID);
    bool HasProperty(Managed::String* name);
    void EnableKeyword(Managed::String* keyword);
    void DisableKeyword(Managed::String* keyword);
    bool IsKeywordEnabled(Managed::String* keyword);
    bool SetPass(int32_t pass);
    void CopyPropertiesFromMaterial(Material* source);

    void SetFloat(int32_t nameID, float value);
    void SetFloat(Managed::String* name, float value);
    void SetInt(int32_t nameID, int32_t value);
    void SetInt(Managed::String* name, int32_t value);
    void SetColor(int32_t nameID, Color value);
    void SetColor(Managed::String* name, Color value);
    void SetVector(int32_t nameID, Vector4 value);
    void SetMatrix(int32_t nameID, Matrix4x4 value);
    void SetTexture(int32_t nameID, Texture* value);
    void SetTexture(Managed::String* name, Texture* value);
    void SetTextureOffset(int32_t nameID, Vector2 value);
    void SetTextureOffset(Managed::String* name, Vector2 value);
    void SetTextureScale(int32_t nameID, Vector2 value);
    void SetTextureScale(Managed::String* name, Vector2 value);
    float GetFloat(int32_t nameID);
    Color GetColor(int32_t nameID);
    Color GetColor(Managed::String* name);
    Vector4 GetVector(int32_t nameID);
    Texture* GetTexture(int32_t nameID);
    Texture* GetTexture(Managed::String* name);
    Vector2 GetTextureOffset(int32_t nameID);
    Vector2 GetTextureScale(int32_t nameID);
};

class MaterialPropertyBlock : public Managed::ManagedObject
{
public:
    void* m_Ptr = nullptr;

    static MaterialPropertyBlock* New();
    void SetFloat(Managed::String* name, float value);
    void SetVector(Managed::String* name, Vector4 value);
    void SetColor(Managed::String* name, Color value);
    // Releases the engine block once, whichever of Dispose and the finaliser comes first.
    void Dispose();
    static void Finalize(MaterialPropertyBlock* block);
};

void RegisterMaterialClasses(Managed::Image* image);
} // namespace VivovEngine
