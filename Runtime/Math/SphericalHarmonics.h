#pragma once
// Second-order spherical-harmonics lighting: nine irradiance-scaled coefficients per colour
// channel, and the seven shader vectors built from them.

#include <cstdint>

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

class SphericalHarmonicsL2
{
public:
    enum { kCoeffCount = 9, kChannelCount = 3, kFloatCount = 27 };

    SphericalHarmonicsL2() { Clear(); }

    void Clear();
    SphericalHarmonicsL2& operator+=(const SphericalHarmonicsL2& other);
    void AddWeighted(const SphericalHarmonicsL2& other, float weight);
    // Coefficient 0 of each channel += that channel (no scaling).
    void AddAmbient(const ColorRGBAf& color);
    // Adds a directional light (direction not normalised here).
    void AddDirectionalLight(const Vector3f& direction, const ColorRGBAf& color);

    float& Get(int channel, int coeff) { return sh[channel * kCoeffCount + coeff]; }
    float Get(int channel, int coeff) const { return sh[channel * kCoeffCount + coeff]; }

    // Coefficient k of channel c at index 9·c + k; order per channel: constant; y, z, x; xy; yz;
    // z²; xz; x² - y².
    float sh[kFloatCount];
};

// "vivov_SHAr", "vivov_SHAg", "vivov_SHAb", "vivov_SHBr", "vivov_SHBg", "vivov_SHBb", "vivov_SHC".
struct SHShaderConstants
{
    Vector4f vectors[7];

    // All zeros except the w of "vivov_SHC", which is 1.
    void SetDefault();
};

extern const char* const kSHShaderVectorNames[7];

void GetShaderConstants(const SphericalHarmonicsL2& sh, SHShaderConstants& out);

// The vector properties of a shader property sheet as the spherical-harmonics block reads them.
struct ShaderPropertySheetVectors
{
    const int32_t* nameIds = nullptr;       // bit 30 set: built-in name, low 30 bits its index
    int firstVector = 0;                    // [firstVector, endVector) index range of vectors
    int endVector = 0;
    const uint32_t* descriptors = nullptr;  // low 20 bits: float offset of the value in `values`
    const float* values = nullptr;
    int valueCount = 0;                     // floats in `values`, for bounds checks
};

// Default block, then every built-in vector property with index 68..74 copied into slot index - 68.
void SetSHShaderConstantsFromProperties(SHShaderConstants& out, const ShaderPropertySheetVectors* sheet);
