#pragma once
// How a property a program or a render state reads is found: the material (or per-draw) sheet
// first, then the global sheet, then the device's built-in parameters, and finally a default.
// Also the check made when a texture is bound to a sampler and the per-frame built-in time values.

#include <cstdint>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"

enum PropertyLookupSource : int32_t
{
    kLookupFirstSheet = 0,
    kLookupGlobalSheet = 1,
    kLookupBuiltin = 2,
    kLookupNoName = 3,
    kLookupDefault = 4,
};

struct PropertyLookupResult
{
    const void* value = nullptr;
    // Byte offset in its sheet, the built-in index, or -1 for defaults.
    int32_t index = -1;
    int32_t arrayLength = 1;
    int32_t source = kLookupDefault;
};

struct TextureBinding
{
    int32_t textureUnit = 0;
    int32_t samplerIndex = 0;
    int32_t multisampled = 0;
    int32_t textureID = 0;
};

PropertyLookupResult FindFloatProperty(const ShaderPropertySheet* first, const ShaderPropertySheet* global, int32_t nameID);
PropertyLookupResult FindVectorProperty(const ShaderPropertySheet* first, const ShaderPropertySheet* global, int32_t nameID);
PropertyLookupResult FindMatrixProperty(const ShaderPropertySheet* first, const ShaderPropertySheet* global, int32_t nameID);
PropertyLookupResult FindBufferProperty(const ShaderPropertySheet* first, const ShaderPropertySheet* global, int32_t nameID);
// dimension 1: any. alternateDefault picks the alternate default texture of the dimension.
PropertyLookupResult FindTextureProperty(const ShaderPropertySheet* first, const ShaderPropertySheet* global, int32_t nameID, int32_t dimension,
                                         bool alternateDefault);
// The device's built-in texture record of the id's low 30 bits; null when it holds no texture or
// its dimension differs (dimension 1 accepts any).
const BuiltinTextureValue* GetBuiltinTexture(int32_t builtinID, int32_t dimension);
void BindTextureToSampler(const ShaderTextureSlot& texture, int32_t textureUnit, int32_t samplerIndex, bool samplerMultisampled, TextureBinding& out);
// The first 24 bytes of a texture value for a shader property's default ("white", "bump", ...).
void MakeTextureDefault(const char* defaultTextureName, int32_t declaredDimension, ShaderTextureSlot& out);

// The textures the texture system provides for a dimension when nothing else is bound (2..6);
// until it installs them the defaults carry texture id 0.
void SetDefaultTextureForDimension(int32_t dimension, int32_t textureID, bool alternate);
const ShaderTextureSlot& GetDefaultTextureValue(int32_t dimension, bool alternate);

// "_Time", "_LastTime", "_SinTime", "_CosTime", "_PiTime" and "vivov_DeltaTime" on the current
// device from the level time t (seconds), the frame's delta time and the smoothed delta time.
void SetBuiltinTimeParameters(float t, float deltaTime, float smoothDeltaTime);
