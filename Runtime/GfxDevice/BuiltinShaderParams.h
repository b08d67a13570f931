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
    kShaderVecLightColor0 = 0,
    kShaderVecLightPosition0 = 8,
    kShaderVecSpotDirection0 = 16,
    kShaderVecLightAtten0 = 24,
    kShaderVecVertexLightParams = 32,
    kShaderVecLightModelAmbient = 33,
    kShaderVecWorldSpaceLightPos0 = 34,
    kShaderVecMainLightColor0 = 35, // "_LightColor0"
    kShaderVecWorldSpaceCameraPos = 36,
    kShaderVecWorldTransformParams = 37,
    kShaderVecProjectionParams = 38,
    kShaderVecScreenParams = 39,
    kShaderVecZBufferParams = 40,
    kShaderVecOrthoParams = 41,
    kShaderVecLightPositionRange = 42,
    kShaderVecLightProjectionParams = 43,
    kShaderVecAmbient = 44,
    kShaderVecLightmapFade = 45,
    kShaderVecOcclusionMaskSelector = 46,
    kShaderVecProbesOcclusion = 47,
    kShaderVecShadowOffsets0 = 48, // then 1, 2, 3
    kShaderVecLightShadowData = 52,
    kShaderVecLightShadowBias = 53,
    kShaderVecLightSplitsNear = 54,
    kShaderVecLightSplitsFar = 55,
    kShaderVecShadowSplitSpheres0 = 56, // then 1, 2, 3
    kShaderVecShadowSplitSqRadii = 60,
    kShaderVecShadowCascadeScales = 61,
    kShaderVecShadowFadeCenterAndType = 62,
    kShaderVecLODFade = 64,
    kShaderVecLightmapST = 66,
    kShaderVecDynamicLightmapST = 67,
    kShaderVecSHAr = 68, // then SHAg, SHAb, SHBr, SHBg, SHBb, SHC
    kShaderVec4LightPosX0 = 81, // then 4LightPosY0, 4LightPosZ0, 4LightAtten0
    kShaderVecCameraWorldClipPlanes0 = 90,
    kShaderVecSpecCube0HDR = 100, // then BoxMax, BoxMin, ProbePosition; SpecCube1 from 104
    kShaderVecProbeVolumeMin = 111, // then SizeInv, Params
    kShaderVecStereoEyeIndex = 114,
    kShaderVecHalfStereoSeparation = 120,
};

enum BuiltinMatrixParam : int
{
    kShaderMatProj = 0,
    kShaderMatView = 1,
    kShaderMatInvView = 2,
    kShaderMatViewProj = 3,
    kShaderMatWorldToCamera = 4,
    kShaderMatCameraToWorld = 5,
    kShaderMatWorldToShadow0 = 6, // then 1, 2, 3
    kShaderMatLightmapMatrix = 10,
    kShaderMatWorldToLight = 15,
    kShaderMatCameraProjection = 16,
    kShaderMatCameraInvProjection = 17,
    kShaderMatProbeVolumeWorldToObject = 18,
};

enum BuiltinTextureParam : int
{
    kShaderTexLightmap = 12,
    kShaderTexLightmapInd = 13,
    kShaderTexShadowMask = 14,
    kShaderTexDynamicLightmap = 15,
    kShaderTexDynamicDirectionality = 16,
    kShaderTexSpecCube0 = 22,
    kShaderTexSpecCube1 = 23,
    kShaderTexProbeVolumeSH = 24,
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
