#pragma once
// A stored reference to a texture (type name "PPtr<Texture>") held as an instance ID. Shaders and
// materials keep texture references without depending on the texture classes; the texture seen by
// the property sheet is its TextureID, looked up through the hook below.

#include <cstdint>

#include "Runtime/BaseClasses/BaseObject.h"

struct TextureReferenceType
{
    static const TypeRecord* GetTypeStatic() { return &NativeType::Texture; }
};
typedef PPtr<TextureReferenceType> TexturePPtr;

// What the sheet needs of a texture object: its device id, dimension and size.
struct TextureBindingInfo
{
    int32_t textureID = 0;
    int32_t dimension = 2;
    int32_t width = 0;
    int32_t height = 0;
    float texelWidth = 1.0f;
    float texelHeight = 1.0f;
};

// Installed by the texture classes: fills info for a live texture object; false when the instance
// ID names no texture.
typedef bool (*TextureBindingInfoFunc)(int32_t instanceID, TextureBindingInfo& info);
void SetTextureBindingInfoFunc(TextureBindingInfoFunc func);
bool GetTextureBindingInfo(int32_t instanceID, TextureBindingInfo& info);
