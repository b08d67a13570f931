#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "Runtime/GfxDevice/BuiltinShaderParams.h"

namespace
{
const char* const kNoninit = "<noninit>";

const char* const kInstanceMatrixNames[kBuiltinInstanceMatrixParamCount] = {
    "vivov_ObjectToWorld", "vivov_WorldToObject", "vivov_MatrixV", "vivov_MatrixInvV",
    "glstate_matrix_projection", "vivov_MatrixVP"};

const char* const kVectorNames[kBuiltinVectorParamCount] = {
    "vivov_LightColor0", "vivov_LightColor1", "vivov_LightColor2", "vivov_LightColor3",
    "vivov_LightColor4", "vivov_LightColor5", "vivov_LightColor6", "vivov_LightColor7",
    "vivov_LightPosition0", "vivov_LightPosition1", "vivov_LightPosition2", "vivov_LightPosition3",
    "vivov_LightPosition4", "vivov_LightPosition5", "vivov_LightPosition6", "vivov_LightPosition7",
    "vivov_SpotDirection0", "vivov_SpotDirection1", "vivov_SpotDirection2", "vivov_SpotDirection3",
    "vivov_SpotDirection4", "vivov_SpotDirection5", "vivov_SpotDirection6", "vivov_SpotDirection7",
    "vivov_LightAtten0", "vivov_LightAtten1", "vivov_LightAtten2", "vivov_LightAtten3",
    "vivov_LightAtten4", "vivov_LightAtten5", "vivov_LightAtten6", "vivov_LightAtten7",
    "vivov_VertexLightParams", "glstate_lightmodel_ambient", "_WorldSpaceLightPos0", "_LightColor0",
    "_WorldSpaceCameraPos", "vivov_WorldTransformParams", "_ProjectionParams", "_ScreenParams",
    "_ZBufferParams", "vivov_OrthoParams", "_LightPositionRange", "_LightProjectionParams",
    "vivov_Ambient", "vivov_LightmapFade", "vivov_OcclusionMaskSelector", "vivov_ProbesOcclusion",
    "_ShadowOffsets0", "_ShadowOffsets1", "_ShadowOffsets2", "_ShadowOffsets3",
    "_LightShadowData", "vivov_LightShadowBias", "_LightSplitsNear", "_LightSplitsFar",
    "vivov_ShadowSplitSpheres0", "vivov_ShadowSplitSpheres1", "vivov_ShadowSplitSpheres2", "vivov_ShadowSplitSpheres3",
    "vivov_ShadowSplitSqRadii", "vivov_ShadowCascadeScales", "vivov_ShadowFadeCenterAndType", "vivov_ShadowColor",
    "vivov_LODFade", "vivov_RenderingLayer", "vivov_LightmapST", "vivov_DynamicLightmapST",
    "vivov_SHAr", "vivov_SHAg", "vivov_SHAb", "vivov_SHBr", "vivov_SHBg", "vivov_SHBb", "vivov_SHC",
    "_Time", "_LastTime", "_SinTime", "_CosTime", "_PiTime", "vivov_DeltaTime",
    "vivov_4LightPosX0", "vivov_4LightPosY0", "vivov_4LightPosZ0", "vivov_4LightAtten0",
    "vivov_FogStart", "vivov_FogEnd", "vivov_FogDensity", "vivov_FogColor", "vivov_FogParams",
    "vivov_CameraWorldClipPlanes0", "vivov_CameraWorldClipPlanes1", "vivov_CameraWorldClipPlanes2",
    "vivov_CameraWorldClipPlanes3", "vivov_CameraWorldClipPlanes4", "vivov_CameraWorldClipPlanes5",
    "vivov_AmbientSky", "vivov_AmbientEquator", "vivov_AmbientGround", "vivov_IndirectSpecColor",
    "vivov_SpecCube0_HDR", "vivov_SpecCube0_BoxMax", "vivov_SpecCube0_BoxMin", "vivov_SpecCube0_ProbePosition",
    "vivov_SpecCube1_HDR", "vivov_SpecCube1_BoxMax", "vivov_SpecCube1_BoxMin", "vivov_SpecCube1_ProbePosition",
    "vivov_BillboardNormal", "vivov_BillboardTangent", "vivov_BillboardCameraParams",
    "vivov_ProbeVolumeMin", "vivov_ProbeVolumeSizeInv", "vivov_ProbeVolumeParams", "vivov_StereoEyeIndex",
    "vivov_LightIndicesOffsetAndCount", "vivov_4LightIndices0", "vivov_4LightIndices1",
    "vivov_ReflectionProbeIndicesOffsetAndCount", "vivov_MotionVectorsParams", "vivov_HalfStereoSeparation"};

const char* const kMatrixNames[kBuiltinMatrixParamCount] = {
    "glstate_matrix_projection", "vivov_MatrixV", "vivov_MatrixInvV", "vivov_MatrixVP",
    "vivov_WorldToCamera", "vivov_CameraToWorld", "vivov_WorldToShadow0", "vivov_WorldToShadow1",
    "vivov_WorldToShadow2", "vivov_WorldToShadow3", "vivov_LightmapMatrix", "vivov_Projector",
    "vivov_ProjectorDistance", "vivov_ProjectorClip", "vivov_GUIClipTextureMatrix", "vivov_WorldToLight",
    "vivov_CameraProjection", "vivov_CameraInvProjection", "vivov_ProbeVolumeWorldToObject",
    "vivov_MatrixPreviousM", "vivov_MatrixPreviousMI"};

const char* const kTextureNames[kBuiltinTextureParamCount] = {
    "white", "black", "red", "gray", "grey", "linearGray", "linearGrey", "grayscaleRamp",
    "greyscaleRamp", "bump", "blackCube", "lightmap", "vivov_Lightmap", "vivov_LightmapInd",
    "vivov_ShadowMask", "vivov_DynamicLightmap", "vivov_DynamicDirectionality", "vivov_DynamicNormal",
    "_DitherMaskLOD", "_DitherMaskLOD2D", "vivov_RandomRotation16", "vivov_NHxRoughness",
    "vivov_SpecCube0", "vivov_SpecCube1", "vivov_ProbeVolumeSH"};

struct NameIndex
{
    const char* name;
    int32_t index;
};

struct Alias
{
    const char* name;
    int32_t index;
    uint16_t count; // array names only; 0 for legacy names
};

const Alias kInstanceMatrixLegacy[] = {{"_Object2World", 0, 0}, {"_World2Object", 1, 0}};

const Alias kVectorExtra[] = {
    {"glstate_light0_diffuse", 0, 0}, {"glstate_light1_diffuse", 1, 0},
    {"glstate_light2_diffuse", 2, 0}, {"glstate_light3_diffuse", 3, 0},
    {"glstate_light0_position", 8, 0}, {"glstate_light1_position", 9, 0},
    {"glstate_light2_position", 10, 0}, {"glstate_light3_position", 11, 0},
    {"glstate_light0_attenuation", 24, 0}, {"glstate_light1_attenuation", 25, 0},
    {"glstate_light2_attenuation", 26, 0}, {"glstate_light3_attenuation", 27, 0},
    {"glstate_light0_spotDirection", 16, 0}, {"glstate_light1_spotDirection", 17, 0},
    {"glstate_light2_spotDirection", 18, 0}, {"glstate_light3_spotDirection", 19, 0},
    {"vivov_LightColor", 0, 8}, {"vivov_LightPosition", 8, 8}, {"vivov_SpotDirection", 16, 8},
    {"vivov_LightAtten", 24, 8}, {"_ShadowOffsets", 48, 4}, {"vivov_ShadowSplitSpheres", 56, 4},
    {"vivov_CameraWorldClipPlanes", 90, 6}};

const Alias kMatrixExtra[] = {
    {"_World2Shadow", 6, 0}, {"_World2Shadow0", 6, 0}, {"_World2Shadow1", 7, 0},
    {"_World2Shadow2", 8, 0}, {"_World2Shadow3", 9, 0}, {"vivov_World2Shadow", 6, 0},
    {"vivov_World2Shadow0", 6, 0}, {"vivov_World2Shadow1", 7, 0}, {"vivov_World2Shadow2", 8, 0},
    {"vivov_World2Shadow3", 9, 0}, {"_WorldToCamera", 4, 0}, {"_CameraToWorld", 5, 0},
    {"_GUIClipTextureMatrix", 14, 0}, {"_LightMatrix0", 15, 0}, {"_Projector", 11, 0},
    {"_ProjectorDistance", 12, 0}, {"_ProjectorClip", 13, 0},
    {"vivov_WorldToShadow", 6, 4}};

struct BuiltinParamNameTable
{
    std::vector<NameIndex> entries;
    std::vector<uint16_t> arrayCounts;

    void SetMainNames(const char* const* names, int count, bool withCounts)
    {
        entries.clear();
        for (int i = 0; i < count; ++i)
            entries.push_back({names[i], i});
        arrayCounts.clear();
        if (withCounts)
            arrayCounts.assign((size_t)count, 1);
    }
    void AddAliases(const Alias* aliases, size_t count)
    {
        for (size_t i = 0; i < count; ++i)
        {
            entries.push_back({aliases[i].name, aliases[i].index});
            if (aliases[i].count != 0)
                arrayCounts[(size_t)aliases[i].index] = aliases[i].count;
        }
    }
    void Sort()
    {
        std::sort(entries.begin(), entries.end(),
                  [](const NameIndex& a, const NameIndex& b) { return std::strcmp(a.name, b.name) < 0; });
    }
    bool Find(const char* name, int* outIndex) const
    {
        auto it = std::lower_bound(entries.begin(), entries.end(), name,
                                   [](const NameIndex& e, const char* n) { return std::strcmp(e.name, n) < 0; });
        if (it == entries.end() || std::strcmp(it->name, name) != 0)
            return false;
        if (outIndex != nullptr)
            *outIndex = it->index;
        return true;
    }
};

struct BuiltinShaderParamNames
{
    BuiltinParamNameTable instanceMatrices, vectors, matrices, textures;
};

BuiltinShaderParamNames* s_Names = nullptr;

bool FindIn(BuiltinParamNameTable BuiltinShaderParamNames::*table, const char* name, int* outIndex)
{
    if (s_Names == nullptr || name == nullptr)
        return false;
    return (s_Names->*table).Find(name, outIndex);
}
} // namespace

void InitializeBuiltinShaderParamNames()
{
    if (s_Names != nullptr)
        return;
    BuiltinShaderParamNames* names = new BuiltinShaderParamNames();
    names->instanceMatrices.SetMainNames(kInstanceMatrixNames, kBuiltinInstanceMatrixParamCount, false);
    names->instanceMatrices.AddAliases(kInstanceMatrixLegacy, std::size(kInstanceMatrixLegacy));
    names->instanceMatrices.Sort();
    names->vectors.SetMainNames(kVectorNames, kBuiltinVectorParamCount, true);
    names->vectors.AddAliases(kVectorExtra, std::size(kVectorExtra));
    names->vectors.Sort();
    names->matrices.SetMainNames(kMatrixNames, kBuiltinMatrixParamCount, true);
    names->matrices.AddAliases(kMatrixExtra, std::size(kMatrixExtra));
    names->matrices.Sort();
    names->textures.SetMainNames(kTextureNames, kBuiltinTextureParamCount, false);
    names->textures.Sort();
    s_Names = names;
}

void CleanupBuiltinShaderParamNames()
{
    delete s_Names;
    s_Names = nullptr;
}

bool BuiltinShaderParamNamesExist() { return s_Names != nullptr; }

bool FindBuiltinInstanceMatrixParam(const char* name, int* outIndex) { return FindIn(&BuiltinShaderParamNames::instanceMatrices, name, outIndex); }
bool FindBuiltinVectorParam(const char* name, int* outIndex) { return FindIn(&BuiltinShaderParamNames::vectors, name, outIndex); }
bool FindBuiltinMatrixParam(const char* name, int* outIndex) { return FindIn(&BuiltinShaderParamNames::matrices, name, outIndex); }
bool FindBuiltinTextureParam(const char* name, int* outIndex) { return FindIn(&BuiltinShaderParamNames::textures, name, outIndex); }

const char* GetBuiltinInstanceMatrixParamName(int index) { return (unsigned)index < kBuiltinInstanceMatrixParamCount ? kInstanceMatrixNames[index] : kNoninit; }
const char* GetBuiltinVectorParamName(int index) { return (unsigned)index < kBuiltinVectorParamCount ? kVectorNames[index] : kNoninit; }
const char* GetBuiltinMatrixParamName(int index) { return (unsigned)index < kBuiltinMatrixParamCount ? kMatrixNames[index] : kNoninit; }
const char* GetBuiltinTextureParamName(int index) { return (unsigned)index < kBuiltinTextureParamCount ? kTextureNames[index] : kNoninit; }

uint16_t GetBuiltinVectorParamArraySize(int index) { return s_Names->vectors.arrayCounts[(size_t)index]; }
uint16_t GetBuiltinMatrixParamArraySize(int index) { return s_Names->matrices.arrayCounts[(size_t)index]; }
