#include "Runtime/Camera/RenderLoops/PerDrawState.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "Runtime/Camera/LightSettingsBlock.h"
#include "Runtime/Camera/RenderLoops/DrawBatcher.h"
#include "Runtime/Camera/RenderLoops/ForwardLightSet.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PassStateContext.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
// Writes one built-in vector to the device and records it as a per-draw override.
void WriteVectorOverride(DrawBatcher& batcher, int index, const float v[4])
{
    batcher.GetDevice().GetBuiltinParamValuesForWriting().SetVector(index, BuiltinVectorValue{v[0], v[1], v[2], v[3]});
    batcher.RecordVectorOverride(BuiltinVectorID(index), v);
}

void WriteSHVectors(GfxDevice& device, const SHShaderConstants& vectors)
{
    BuiltinShaderParamValues& values = device.GetBuiltinParamValuesForWriting();
    for (int i = 0; i < 7; ++i)
    {
        const Vector4f& v = vectors.vectors[i];
        values.SetVector(kShaderVecSHAr + i, BuiltinVectorValue{v.x, v.y, v.z, v.w});
    }
}
} // namespace

void InitSHState(SHState& state, GfxDevice& device, PassStateContext& shaderState)
{
    state.constants.SetDefault();
    state.neutral = true;
    shaderState.keywords.Disable(kKeywordLightProbeSH);
    WriteSHVectors(device, state.constants);
}

void SetSH(DrawBatcher& batcher, PassStateContext& shaderState, const SHShaderConstants& vectors, bool on)
{
    batcher.Flush();
    if (on)
        shaderState.keywords.Enable(kKeywordLightProbeSH);
    else
        shaderState.keywords.Disable(kKeywordLightProbeSH);
    for (int i = 0; i < 7; ++i)
    {
        const float v[4] = {vectors.vectors[i].x, vectors.vectors[i].y, vectors.vectors[i].z, vectors.vectors[i].w};
        WriteVectorOverride(batcher, kShaderVecSHAr + i, v);
    }
}

void SetSHDirect(GfxDevice& device, PassStateContext& shaderState, const SHShaderConstants& vectors, bool on)
{
    if (on)
        shaderState.keywords.Enable(kKeywordLightProbeSH);
    else
        shaderState.keywords.Disable(kKeywordLightProbeSH);
    WriteSHVectors(device, vectors);
}

void LODFadeState::Init(DrawBatcher& batcher)
{
    m_Batcher = &batcher;
    BuiltinVectorValue& v = batcher.GetDevice().GetBuiltinParamValuesForWriting().vectors[kShaderVecLODFade];
    v.x = 0.0f;
    v.z = 0.0f;
    m_Value = 0.0f;
}

void LODFadeState::Set(float f)
{
    const float a = std::fabs(f);
    const float q = std::fmin(std::floor(16.0f * a), 15.0f) / 16.0f;
    if (m_Batcher->IsInstancingActive())
    {
        m_Batcher->GetDevice().GetBuiltinParamValuesForWriting().SetVector(kShaderVecLODFade, BuiltinVectorValue{a, q, 0.0f, 0.0f});
        m_Value = f;
        return;
    }
    const bool sameSign = (f < 0.0f) == (m_Value < 0.0f);
    bool unchanged = false;
    if (sameSign)
    {
        if (f < 0.0f)
            unchanged = std::fabs(m_Value - f) <= 1e-6f;
        else
            unchanged = std::floor(16.0f * f) == std::floor(16.0f * m_Value);
    }
    if (!unchanged)
    {
        m_Batcher->Flush();
        const float v[4] = {a, q, 0.0f, m_Batcher->GetDevice().GetBuiltinParamValues().vectors[kShaderVecLODFade].w};
        WriteVectorOverride(*m_Batcher, kShaderVecLODFade, v);
    }
    m_Value = f;
}

void SetLODFadeDirect(GfxDevice& device, PassStateContext& shaderState, float f)
{
    const float a = std::fabs(f);
    const float q = std::fmin(std::floor(16.0f * a), 15.0f) / 16.0f;
    device.GetBuiltinParamValuesForWriting().SetVector(kShaderVecLODFade, BuiltinVectorValue{a, q, 0.0f, 0.0f});
    if (f > 0.0f)
        shaderState.keywords.Enable(kKeywordLODFadeCrossfade);
    else
        shaderState.keywords.Disable(kKeywordLODFadeCrossfade);
}

void SetMirrorSign(GfxDevice& device, bool mirrored)
{
    BuiltinShaderParamValues& values = device.GetBuiltinParamValuesForWriting();
    values.vectors[kShaderVecWorldTransformParams].w = mirrored ? -1.0f : 1.0f;
    values.changed = 1;
}

bool ReflectionProbeBlend::operator==(const ReflectionProbeBlend& o) const
{
    return std::memcmp(this, &o, sizeof(*this)) == 0;
}

namespace
{
void ReflectionProbeVectors(const ReflectionProbeBlend& r, float out[8][4])
{
    for (int p = 0; p < 2; ++p)
    {
        float* hdr = out[p * 4 + 0];
        float* boxMax = out[p * 4 + 1];
        float* boxMin = out[p * 4 + 2];
        float* position = out[p * 4 + 3];
        for (int i = 0; i < 4; ++i)
        {
            hdr[i] = r.hdr[p][i];
            position[i] = r.probePosition[p][i];
        }
        for (int i = 0; i < 3; ++i)
        {
            boxMax[i] = r.center[p][i] + r.extents[p][i];
            boxMin[i] = r.center[p][i] - r.extents[p][i];
        }
        boxMax[3] = 1.0f;
        boxMin[3] = p == 0 ? r.blend : 1.0f;
    }
}
} // namespace

namespace
{
// Bound with the cube kind: a probe bound as a 2D texture never reaches the shaders' cube samplers.
void SetProbeCubes(BuiltinShaderParamValues& values, const ReflectionProbeBlend& record)
{
    values.textures[kShaderTexSpecCube0].words[0] = record.texture[0];
    values.textures[kShaderTexSpecCube0].words[1] = kTexDimCube;
    values.textures[kShaderTexSpecCube1].words[0] = record.texture[1];
    values.textures[kShaderTexSpecCube1].words[1] = kTexDimCube;
}
} // namespace

void InitReflectionProbeState(ReflectionProbeBlend& record, GfxDevice& device)
{
    InitReflectionProbeState(record, device, ReflectionProbeBlend());
}

void InitReflectionProbeState(ReflectionProbeBlend& record, GfxDevice& device, const ReflectionProbeBlend& initial)
{
    record = initial;
    float vectors[8][4];
    ReflectionProbeVectors(record, vectors);
    BuiltinShaderParamValues& values = device.GetBuiltinParamValuesForWriting();
    for (int i = 0; i < 8; ++i)
        values.SetVector(kShaderVecSpecCube0HDR + i, BuiltinVectorValue{vectors[i][0], vectors[i][1], vectors[i][2], vectors[i][3]});
    SetProbeCubes(values, record);
}

void ApplyReflectionProbes(DrawBatcher& batcher, const ReflectionProbeBlend& record)
{
    batcher.Flush();
    float vectors[8][4];
    ReflectionProbeVectors(record, vectors);
    for (int i = 0; i < 8; ++i)
        WriteVectorOverride(batcher, kShaderVecSpecCube0HDR + i, vectors[i]);
    BuiltinShaderParamValues& values = batcher.GetDevice().GetBuiltinParamValuesForWriting();
    SetProbeCubes(values, record);
    values.changed = 1;
}

LightmapSTTracker::LightmapSTTracker(DrawBatcher& batcher) : m_Batcher(batcher)
{
    BuiltinShaderParamValues& values = batcher.GetDevice().GetBuiltinParamValuesForWriting();
    values.SetVector(kShaderVecLightmapST, BuiltinVectorValue{1, 1, 0, 0});
    values.SetVector(kShaderVecDynamicLightmapST, BuiltinVectorValue{1, 1, 0, 0});
}

void LightmapSTTracker::Set(const RenderNode& node)
{
    const bool lightmapped = (node.lightmapIndex < 0xFFFE || node.dynamicLightmapIndex < 0xFFFE) && node.staticBatchSubMeshCount == 0;
    if (lightmapped)
    {
        m_UsingDefault = false;
        m_Batcher.Flush();
        WriteVectorOverride(m_Batcher, kShaderVecLightmapST, node.lightmapST);
        WriteVectorOverride(m_Batcher, kShaderVecDynamicLightmapST, node.dynamicLightmapST);
        return;
    }
    if (m_UsingDefault)
        return;
    m_UsingDefault = true;
    m_Batcher.Flush();
    const float identity[4] = {1, 1, 0, 0};
    WriteVectorOverride(m_Batcher, kShaderVecLightmapST, identity);
    WriteVectorOverride(m_Batcher, kShaderVecDynamicLightmapST, identity);
}

void SetLightmapMatrix(GfxDevice& device, const RenderNode& node)
{
    float st[4] = {1, 1, 0, 0};
    if (node.lightmapIndex < 0xFFFE && node.staticBatchSubMeshCount == 0)
        for (int i = 0; i < 4; ++i)
            st[i] = node.lightmapST[i];
    Matrix4x4f m;
    m.SetIdentity();
    m.Get(0, 0) = st[0];
    m.Get(1, 1) = st[1];
    m.Get(0, 3) = st[2];
    m.Get(1, 3) = st[3];
    device.GetBuiltinParamValuesForWriting().SetMatrix(kShaderMatLightmapMatrix, m);
}

ProbeOcclusionTracker::ProbeOcclusionTracker(DrawBatcher& batcher) : m_Batcher(batcher)
{
    batcher.GetDevice().GetBuiltinParamValuesForWriting().SetVector(kShaderVecProbesOcclusion, BuiltinVectorValue{0, 0, 0, 0});
}

void ProbeOcclusionTracker::Set(const float value[4])
{
    float d = 0.0f;
    for (int i = 0; i < 4; ++i)
        d += (value[i] - m_Last[i]) * (value[i] - m_Last[i]);
    if (!(d > 9.9999994e-11f))
        return;
    for (int i = 0; i < 4; ++i)
        m_Last[i] = value[i];
    m_Batcher.Flush();
    WriteVectorOverride(m_Batcher, kShaderVecProbesOcclusion, value);
}

void MainLightColourTracker::SetBeforePass(const ForwardLightSet& set)
{
    if (std::fabs(set.mainOcclusion - m_Occlusion) <= 1e-6f)
        return;
    m_Occlusion = set.mainOcclusion;
    float color[4] = {0, 0, 0, 0};
    if (set.mainLight != nullptr && set.mainLight->light != nullptr)
    {
        const ColorRGBAf c = LightColorForShaders(*set.mainLight->light);
        color[0] = c.r * m_Occlusion;
        color[1] = c.g * m_Occlusion;
        color[2] = c.b * m_Occlusion;
        color[3] = c.a * m_Occlusion;
    }
    m_Batcher.Flush();
    WriteVectorOverride(m_Batcher, kShaderVecMainLightColor0, color);
}

void InitLightProbeContext(LightProbeContext& context)
{
    context = LightProbeContext();
    if (RenderSettings* settings = GetRenderSettingsPtr())
        context.ambient = settings->GetAmbientProbeInUse();
}

int GetNodeProbeMode(const LightProbeContext& context, const RenderNode& node, bool proxyVolumes)
{
    LightingSourceInputs inputs;
    inputs.lightProbeUsage = node.lightProbeUsage;
    inputs.staticLightmapIndex = node.lightmapIndex;
    inputs.dynamicLightmapIndex = node.dynamicLightmapIndex;
    inputs.lodMembershipMask = node.lodMask;
    const uint32_t probeFlags = (context.hasProbes ? 1u : 0u) | (context.hasProbes && context.hasOcclusion ? 2u : 0u);
    return GetLightingSourceKind(probeFlags, inputs, proxyVolumes);
}

ProbeProxyRecord MakeNeutralProbeState()
{
    ProbeProxyRecord r;
    // An empty volume whose minimum is +infinity: nothing falls inside it.
    for (int i = 0; i < 3; ++i)
    {
        r.center[i] = std::numeric_limits<float>::infinity();
        r.extents[i] = 0.0f;
    }
    r.texelValue = 1.0f;
    r.worldToVolume.SetIdentity();
    r.textures[0] = r.textures[1] = 0;
    r.flag = true;
    r.fallback = true;
    return r;
}

void GetProxyRecord(const std::vector<ProbeProxyRecord>& records, int index, ProbeProxyRecord& out)
{
    out = index >= 0 && static_cast<size_t>(index) < records.size() ? records[static_cast<size_t>(index)] : MakeNeutralProbeState();
}

namespace
{
void WriteProbeVolume(DrawBatcher& batcher, const ProbeProxyRecord& volume, int probeMode, bool enabled, bool record)
{
    GfxDevice& device = batcher.GetDevice();
    float minimum[4] = {0, 0, 0, 0};
    float sizeInv[4] = {1, 1, 1, 0};
    float lengthSq = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        minimum[i] = volume.center[i] - volume.extents[i];
        lengthSq += volume.extents[i] * volume.extents[i];
    }
    if (enabled && lengthSq > 1e-10f)
        for (int i = 0; i < 3; ++i)
            sizeInv[i] = volume.extents[i] != 0.0f ? 0.5f / volume.extents[i] : 0.0f;
    const float params[4] = {enabled ? 1.0f : 0.0f, volume.flag ? 1.0f : 0.0f, volume.texelValue, 0.0f};
    const float* vectors[3] = {minimum, sizeInv, params};
    BuiltinShaderParamValues& values = device.GetBuiltinParamValuesForWriting();
    for (int i = 0; i < 3; ++i)
    {
        const float* v = vectors[i];
        if (record)
            WriteVectorOverride(batcher, kShaderVecProbeVolumeMin + i, v);
        else
            values.SetVector(kShaderVecProbeVolumeMin + i, BuiltinVectorValue{v[0], v[1], v[2], v[3]});
    }
    values.SetMatrix(kShaderMatProbeVolumeWorldToObject, volume.worldToVolume);
    values.textures[kShaderTexProbeVolumeSH].words[0] = volume.textures[probeMode == 3 ? 1 : 0];
}

void ReadSheetVector(const ShaderPropertySheet* sheet, const char* name, float out[4])
{
    if (sheet == nullptr)
        return;
    const int index = sheet->FindIndex(FastPropertyName(name), kShaderPropVector);
    if (index >= 0)
        sheet->GetVectorAt(index, out);
}
} // namespace

void InitProbeVolumeState(ProbeVolumeState& state, DrawBatcher& batcher)
{
    state = ProbeVolumeState();
    WriteProbeVolume(batcher, MakeNeutralProbeState(), 4, false, false);
}

void SetProbeVolume(DrawBatcher& batcher, const ProbeProxyRecord& volume, int probeMode, bool enabled)
{
    batcher.Flush();
    WriteProbeVolume(batcher, volume, probeMode, enabled, true);
}

void UpdateProbeVolume(ProbeVolumeState& state, DrawBatcher& batcher, const std::vector<ProbeProxyRecord>& volumes, const RenderNode& node,
                       int probeMode, bool enabled)
{
    if (node.lightProbeProxyVolumeIndex == state.index && probeMode == state.mode)
        return;
    ProbeProxyRecord record;
    GetProxyRecord(volumes, node.lightProbeProxyVolumeIndex, record);
    SetProbeVolume(batcher, record, probeMode, enabled);
    state.index = node.lightProbeProxyVolumeIndex;
    state.mode = probeMode;
}

ProbeStateTracker::ProbeStateTracker(DrawBatcher& batcher, PassStateContext& shaderState) : m_Batcher(batcher), m_ShaderState(shaderState)
{
    InitSHState(m_State, batcher.GetDevice(), shaderState);
}

void ProbeStateTracker::Set(const LightProbeContext& context, const std::vector<ProbeProxyRecord>& proxies, int probeMode, const RenderNode& node)
{
    SHShaderConstants wanted;
    wanted.SetDefault();
    bool neutral = false;
    bool proxy = false;
    ProbeProxyRecord record;
    if (node.lightProbeUsage == 2)
        GetProxyRecord(proxies, node.lightProbeProxyVolumeIndex, record);
    if (node.lightProbeUsage == 2 && !record.fallback)
    {
        // The proxy volume supplies the lighting.
        neutral = true;
        proxy = true;
    }
    else if (probeMode == 5)
    {
        static const char* const kNames[7] = {"vivov_SHAr", "vivov_SHAg", "vivov_SHAb", "vivov_SHBr", "vivov_SHBg", "vivov_SHBb", "vivov_SHC"};
        for (int i = 0; i < 7; ++i)
        {
            float v[4] = {wanted.vectors[i].x, wanted.vectors[i].y, wanted.vectors[i].z, wanted.vectors[i].w};
            ReadSheetVector(node.customProperties, kNames[i], v);
            wanted.vectors[i] = Vector4f(v[0], v[1], v[2], v[3]);
        }
    }
    else if (probeMode >= 2 && probeMode <= 4)
    {
        // Interpolated from the probe set; with none loaded the probes carry no light.
        GetShaderConstants(SphericalHarmonicsL2(), wanted);
    }
    else if (probeMode == 1)
        GetShaderConstants(context.ambient, wanted);
    else
        neutral = true;

    // An unchanged state is not sent again (the neutral one neither, so lightmapped objects keep
    // batching).
    if (neutral == m_State.neutral && proxy == m_Proxy && std::memcmp(&wanted, &m_State.constants, sizeof(wanted)) == 0)
        return;
    SetSH(m_Batcher, m_ShaderState, wanted, proxy);
    m_State.constants = wanted;
    m_State.neutral = neutral;
    m_Proxy = proxy;
}

void ProbeOcclusionTracker::SetForNode(const LightProbeContext& context, bool wanted, int probeMode, const RenderNode& node)
{
    float value[4] = {1, 1, 1, 1};
    if (wanted && probeMode >= 2)
    {
        // Without a loaded probe set the interpolated occlusion is 1 in every channel.
        (void)context;
        if (probeMode == 5)
            ReadSheetVector(node.customProperties, "vivov_ProbesOcclusion", value);
    }
    Set(value);
}
