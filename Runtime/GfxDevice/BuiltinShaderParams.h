#pragma once
// The per-device block holding the current value of every built-in shader parameter: vectors,
// matrices and texture values, each indexed by its built-in index.

#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"

enum
{
    kBuiltinVectorParamCount = 121,
    kBuiltinMatrixParamCount = 21,
    kBuiltinTextureParamCount = 25,
};

// Built-in indices the device itself writes.
enum BuiltinVectorParam : int
{
    kShaderVecLightPosition0 = 8,
    kShaderVecProjectionParams = 38,
};

enum BuiltinMatrixParam : int
{
    kShaderMatProj = 0,
    kShaderMatView = 1,
    kShaderMatInvView = 2,
    kShaderMatViewProj = 3,
    kShaderMatWorldToCamera = 4,
    kShaderMatCameraToWorld = 5,
    kShaderMatCameraProjection = 16,
    kShaderMatCameraInvProjection = 17,
};

// Texture id, texture dimension, required dimension (1: any), two further words, a last word.
struct BuiltinTextureValue
{
    int32_t words[6];
};

struct BuiltinVectorValue
{
    float x, y, z, w;
};

struct BuiltinShaderParamValues
{
    uint8_t changed;
    BuiltinVectorValue vectors[kBuiltinVectorParamCount];
    Matrix4x4f matrices[kBuiltinMatrixParamCount];
    BuiltinTextureValue textures[kBuiltinTextureParamCount];

    // Flag 0; vectors and matrices zero except x of the eight light positions (1.0); textures
    // 0, 0, 1, 0, 0, -1.
    BuiltinShaderParamValues();

    void SetVector(int index, const BuiltinVectorValue& value)
    {
        changed = 1;
        vectors[index] = value;
    }
    void SetMatrix(int index, const Matrix4x4f& value)
    {
        changed = 1;
        matrices[index] = value;
    }
};
