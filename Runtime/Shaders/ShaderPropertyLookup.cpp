#include "Runtime/Shaders/ShaderPropertyLookup.h"

#include <cmath>

#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
const float kZeroValues[4] = {0, 0, 0, 0};
const Matrix4x4f& IdentityMatrix()
{
    static const Matrix4x4f identity = [] {
        Matrix4x4f m;
        m.SetIdentity();
        return m;
    }();
    return identity;
}
const uint32_t kNullBuffer = 0;

enum { kDimensionSlots = 7 };
ShaderTextureSlot s_DefaultTextures[2][kDimensionSlots];
bool s_DefaultsMade = false;

void MakeDefaultsOnce()
{
    if (s_DefaultsMade)
        return;
    for (int alt = 0; alt < 2; ++alt)
        for (int d = 0; d < kDimensionSlots; ++d)
        {
            s_DefaultTextures[alt][d] = ShaderTextureSlot();
            s_DefaultTextures[alt][d].boundDimension = d;
            s_DefaultTextures[alt][d].declaredDimension = d;
        }
    s_DefaultsMade = true;
}

bool IsBuiltinID(int32_t id)
{
    return id != -1 && (id & kPropertyNameTagMask) != 0;
}

BuiltinShaderParamValues* DeviceBuiltins()
{
    GfxDevice* device = GetGfxDevicePtr();
    return device != nullptr ? &device->GetBuiltinParamValuesForWriting() : nullptr;
}

// Steps 1-2 of the non-texture look-ups; true when the result is final.
bool LookupNoNameOrBuiltin(int32_t nameID, const void* defaultValue, PropertyLookupResult& r)
{
    r.value = defaultValue;
    r.index = -1;
    r.arrayLength = 1;
    if (nameID == -1)
    {
        r.source = kLookupNoName;
        return true;
    }
    if (!IsBuiltinID(nameID))
        return false;
    const int32_t index = nameID & kPropertyNameIndexMask;
    const int32_t tag = nameID & kPropertyNameTagMask;
    BuiltinShaderParamValues* builtins = DeviceBuiltins();
    r.source = kLookupDefault;
    if (builtins == nullptr)
        return true;
    if (tag == kPropertyNameVectorTag && index < kBuiltinVectorParamCount)
    {
        r.value = &builtins->vectors[index];
        r.arrayLength = GetBuiltinVectorParamArraySize(index);
    }
    else if (tag == kPropertyNameMatrixTag && index < kBuiltinMatrixParamCount)
    {
        r.value = &builtins->matrices[index];
        r.arrayLength = GetBuiltinMatrixParamArraySize(index);
    }
    else if (tag == kPropertyNameTextureTag && index < kBuiltinTextureParamCount)
    {
        r.value = &builtins->textures[index];
        r.arrayLength = 1;
    }
    else
        return true;
    r.index = index;
    r.source = kLookupBuiltin;
    return true;
}

bool LookupInSheet(const ShaderPropertySheet* sheet, int32_t nameID, int type, int32_t source, PropertyLookupResult& r)
{
    if (sheet == nullptr)
        return false;
    FastPropertyName name;
    name.index = nameID;
    const int i = sheet->FindIndex(name, type);
    if (i < 0)
        return false;
    const uint32_t descriptor = sheet->GetDescriptorAt(i);
    const int32_t offset = static_cast<int32_t>(descriptor & kShaderPropOffsetMask);
    r.value = sheet->GetValueBytes() + offset;
    r.index = offset;
    r.arrayLength = static_cast<int32_t>((descriptor >> kShaderPropArraySizeShift) & kShaderPropArraySizeMask);
    if (r.arrayLength == 0)
        r.arrayLength = 1;
    r.source = source;
    return true;
}

PropertyLookupResult FindTyped(const ShaderPropertySheet* first, const ShaderPropertySheet* global, int32_t nameID, int type, const void* defaultValue)
{
    PropertyLookupResult r;
    if (LookupNoNameOrBuiltin(nameID, defaultValue, r))
        return r;
    if (LookupInSheet(first, nameID, type, kLookupFirstSheet, r) || LookupInSheet(global, nameID, type, kLookupGlobalSheet, r))
        return r;
    r.value = defaultValue;
    r.index = -1;
    r.arrayLength = 1;
    r.source = kLookupDefault;
    return r;
}
} // namespace

PropertyLookupResult FindFloatProperty(const ShaderPropertySheet* first, const ShaderPropertySheet* global, int32_t nameID)
{
    return FindTyped(first, global, nameID, kShaderPropFloat, kZeroValues);
}

PropertyLookupResult FindVectorProperty(const ShaderPropertySheet* first, const ShaderPropertySheet* global, int32_t nameID)
{
    return FindTyped(first, global, nameID, kShaderPropVector, kZeroValues);
}

PropertyLookupResult FindMatrixProperty(const ShaderPropertySheet* first, const ShaderPropertySheet* global, int32_t nameID)
{
    return FindTyped(first, global, nameID, kShaderPropMatrix, &IdentityMatrix());
}

PropertyLookupResult FindBufferProperty(const ShaderPropertySheet* first, const ShaderPropertySheet* global, int32_t nameID)
{
    return FindTyped(first, global, nameID, kShaderPropBuffer, &kNullBuffer);
}

const BuiltinTextureValue* GetBuiltinTexture(int32_t builtinID, int32_t dimension)
{
    const int32_t index = builtinID & kPropertyNameIndexMask;
    BuiltinShaderParamValues* builtins = DeviceBuiltins();
    if (builtins == nullptr || index >= kBuiltinTextureParamCount)
        return nullptr;
    const BuiltinTextureValue& t = builtins->textures[index];
    if (t.words[0] == 0)
        return nullptr;
    if (dimension != kTexDimAny && dimension != t.words[1])
        return nullptr;
    return &t;
}

PropertyLookupResult FindTextureProperty(const ShaderPropertySheet* first, const ShaderPropertySheet* global, int32_t nameID, int32_t dimension,
                                         bool alternateDefault)
{
    PropertyLookupResult r;
    if (IsBuiltinID(nameID))
    {
        if (const BuiltinTextureValue* builtin = GetBuiltinTexture(nameID, dimension))
        {
            r.value = builtin;
            r.index = nameID & kPropertyNameIndexMask;
            r.source = kLookupBuiltin;
            return r;
        }
    }
    if (nameID != -1)
    {
        const ShaderPropertySheet* sheets[2] = {first, global};
        for (int s = 0; s < 2; ++s)
        {
            if (sheets[s] == nullptr)
                continue;
            FastPropertyName name;
            name.index = nameID;
            const int offset = sheets[s]->FindTextureOffset(name);
            if (offset < 0)
                continue;
            const ShaderTextureSlot* slot = reinterpret_cast<const ShaderTextureSlot*>(sheets[s]->GetValueBytes() + offset);
            if (slot->textureID != 0 && (dimension == kTexDimAny || dimension == slot->boundDimension))
            {
                r.value = slot;
                r.index = offset;
                r.source = s == 0 ? kLookupFirstSheet : kLookupGlobalSheet;
                return r;
            }
            if (slot->defaultTextureName != -1)
            {
                if (const BuiltinTextureValue* fallback = GetBuiltinTexture(slot->defaultTextureName, dimension))
                {
                    r.value = fallback;
                    r.index = slot->defaultTextureName & kPropertyNameIndexMask;
                    r.source = kLookupBuiltin;
                    return r;
                }
            }
        }
    }
    r.value = &GetDefaultTextureValue(dimension, alternateDefault);
    r.index = -1;
    r.source = kLookupDefault;
    return r;
}

void BindTextureToSampler(const ShaderTextureSlot& texture, int32_t textureUnit, int32_t samplerIndex, bool samplerMultisampled, TextureBinding& out)
{
    out.textureUnit = textureUnit;
    out.samplerIndex = samplerIndex;
    const bool textureMultisampled = texture.multisampled != 0;
    if (textureMultisampled != samplerMultisampled)
    {
        if (textureMultisampled)
            ErrorString("A multisampled texture being bound to a non-multisampled sampler. Disabling in order to avoid undefined behavior. "
                        "Please use Texture2DMS in the shader.");
        else
            ErrorString("A non-multisampled texture being bound to a multisampled sampler. Disabling in order to avoid undefined behavior. "
                        "Please enable the bindMS flag on the texture.");
        out.multisampled = texture.multisampled;
        out.textureID = GetDefaultTextureValue(texture.boundDimension, false).textureID;
        return;
    }
    out.multisampled = samplerMultisampled ? 1 : 0;
    out.textureID = texture.textureID != 0 ? texture.textureID : GetDefaultTextureValue(texture.boundDimension, false).textureID;
}

void MakeTextureDefault(const char* defaultTextureName, int32_t declaredDimension, ShaderTextureSlot& out)
{
    out.textureID = 0;
    out.boundDimension = 0;
    out.declaredDimension = declaredDimension;
    out.value = 0;
    out.multisampled = 0;
    out.defaultTextureName = defaultTextureName != nullptr ? FastPropertyName(defaultTextureName).index : -1;
}

void SetDefaultTextureForDimension(int32_t dimension, int32_t textureID, bool alternate)
{
    MakeDefaultsOnce();
    if (dimension >= 0 && dimension < kDimensionSlots)
        s_DefaultTextures[alternate ? 1 : 0][dimension].textureID = textureID;
}

const ShaderTextureSlot& GetDefaultTextureValue(int32_t dimension, bool alternate)
{
    MakeDefaultsOnce();
    if (dimension < 0 || dimension >= kDimensionSlots)
        dimension = kTexDim2D;
    return s_DefaultTextures[alternate ? 1 : 0][dimension];
}

void SetBuiltinTimeParameters(float t, float dt, float sdt)
{
    BuiltinShaderParamValues* builtins = DeviceBuiltins();
    int first = -1;
    if (builtins == nullptr || !FindBuiltinVectorParam("_Time", &first) || first < 0 || first + 5 >= kBuiltinVectorParamCount)
        return;
    const float lt = t - dt;
    builtins->vectors[first + 0] = {t / 20.0f, t, 2.0f * t, 3.0f * t};
    builtins->vectors[first + 1] = {lt / 20.0f, lt, 2.0f * lt, 3.0f * lt};
    builtins->vectors[first + 2] = {std::sin(t / 8.0f), std::sin(t / 4.0f), std::sin(t / 2.0f), std::sin(t)};
    builtins->vectors[first + 3] = {std::cos(t / 8.0f), std::cos(t / 4.0f), std::cos(t / 2.0f), std::cos(t)};
    const float pi = 3.1415927f;
    builtins->vectors[first + 4] = {std::fmod(t, pi), std::fmod(2.0f * t, pi), std::fmod(3.0f * t, pi), std::fmod(4.0f * t, pi)};
    auto clampDelta = [](float d) { return d < 0.005f ? 0.005f : (d > 0.2f ? 0.2f : d); };
    const float dtc = clampDelta(dt);
    const float sdtc = clampDelta(sdt);
    builtins->vectors[first + 5] = {dtc, 1.0f / dtc, sdtc, 1.0f / sdtc};
    builtins->changed = 1;
}
