#pragma once
// Per-draw built-in state: the setters that write the built-in shader values an object draw reads
// (SH probe values, LOD cross-fade, mirror sign, reflection probes, lightmap scale-offsets, probe
// occlusion, main light colour) into the device's built-in block, each flushing the batcher's
// pending draws and recording the value as a per-draw override when it changes inside a batch.
// The trackers remember what they wrote last and touch the device only on a change.

#include <cstdint>

#include <vector>

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/SphericalHarmonics.h"

class DrawBatcher;
class GfxDevice;
struct BuiltinShaderParamValues;
struct ForwardLightSet;
struct PassStateContext;
struct RenderNode;

// Reasons passed along when a setter flushes.
enum PerDrawFlushReason
{
    kFlushReasonLODFadeOrProbeVolume = 1,
    kFlushReasonReflectionProbes = 17,
};

// The tagged id of a built-in vector (0x40000000 + index).
inline int32_t BuiltinVectorID(int index)
{
    return 0x40000000 + index;
}

struct SHState
{
    SHShaderConstants constants;
    bool neutral = true;
};

void InitSHState(SHState& state, GfxDevice& device, PassStateContext& shaderState);
void SetSH(DrawBatcher& batcher, PassStateContext& shaderState, const SHShaderConstants& vectors, bool on);
void SetSHDirect(GfxDevice& device, PassStateContext& shaderState, const SHShaderConstants& vectors, bool on);

class LODFadeState
{
public:
    void Init(DrawBatcher& batcher);
    void Set(float fade);
    float Get() const { return m_Value; }

private:
    DrawBatcher* m_Batcher = nullptr;
    float m_Value = 0.0f;
};
void SetLODFadeDirect(GfxDevice& device, PassStateContext& shaderState, float fade);
void SetMirrorSign(GfxDevice& device, bool mirrored);

// The two-probe blend record of a renderer.
struct ReflectionProbeBlend
{
    float center[2][3] = {};
    float extents[2][3] = {};
    int32_t texture[2] = {0, 0};
    float hdr[2][4] = {};
    float probePosition[2][4] = {};
    float blend = 0.0f;

    bool operator==(const ReflectionProbeBlend& o) const;
};
void InitReflectionProbeState(ReflectionProbeBlend& record, GfxDevice& device);
// Starts from the given record (the scene's default reflection) instead of zeros.
void InitReflectionProbeState(ReflectionProbeBlend& record, GfxDevice& device, const ReflectionProbeBlend& initial);
void ApplyReflectionProbes(DrawBatcher& batcher, const ReflectionProbeBlend& record);

class LightmapSTTracker
{
public:
    explicit LightmapSTTracker(DrawBatcher& batcher);
    void Set(const RenderNode& node);

private:
    DrawBatcher& m_Batcher;
    bool m_UsingDefault = true;
};

// "vivov_LightmapMatrix" from the node's static lightmap scale-offset.
void SetLightmapMatrix(GfxDevice& device, const RenderNode& node);

// What the object loops know of the scene's light probes: whether a probe set (with occlusion
// data) is loaded and the ambient probe of the render settings. No probe set is ever loaded in
// this build, so interpolated probe values are zero and interpolated occlusion is 1.
struct LightProbeContext
{
    bool hasProbes = false;
    bool hasOcclusion = false;
    SphericalHarmonicsL2 ambient;
};
// Takes the ambient probe in use of the render settings (zero without them).
void InitLightProbeContext(LightProbeContext& context);

// How a node takes its probe lighting: 0 none (lightmapped), 1 ambient, 2-4 interpolated probes
// (3 beside a static lightmap), 5 values the renderer provides in its own properties.
int GetNodeProbeMode(const LightProbeContext& context, const RenderNode& node, bool proxyVolumes);

// One light-probe proxy volume as the draws read it; the neutral record stands for "no volume".
struct ProbeProxyRecord
{
    float center[3];
    float extents[3];
    float texelValue;
    Matrix4x4f worldToVolume;
    int32_t textures[2];
    bool flag;
    // Set when the volume does not supply the lighting (the probes do).
    bool fallback;
};
ProbeProxyRecord MakeNeutralProbeState();
// The record at that index, or the neutral one for -1 (or an index past the records).
void GetProxyRecord(const std::vector<ProbeProxyRecord>& records, int index, ProbeProxyRecord& out);

// The proxy-volume built-ins of a draw; the tracker state starts with no volume in mode 4.
struct ProbeVolumeState
{
    int32_t index = -1;
    int32_t mode = 4;
};
void InitProbeVolumeState(ProbeVolumeState& state, DrawBatcher& batcher);
void SetProbeVolume(DrawBatcher& batcher, const ProbeProxyRecord& volume, int probeMode, bool enabled);
// SetProbeVolume for the node's volume when its volume or its probe mode differs from the last.
void UpdateProbeVolume(ProbeVolumeState& state, DrawBatcher& batcher, const std::vector<ProbeProxyRecord>& volumes, const RenderNode& node,
                       int probeMode, bool enabled);

// The SH values of each draw, touching the device only when they change.
class ProbeStateTracker
{
public:
    ProbeStateTracker(DrawBatcher& batcher, PassStateContext& shaderState);
    void Set(const LightProbeContext& context, const std::vector<ProbeProxyRecord>& proxies, int probeMode, const RenderNode& node);
    const SHState& GetState() const { return m_State; }

private:
    DrawBatcher& m_Batcher;
    PassStateContext& m_ShaderState;
    SHState m_State;
    bool m_Proxy = false;
};

class ProbeOcclusionTracker
{
public:
    explicit ProbeOcclusionTracker(DrawBatcher& batcher);
    void Set(const float value[4]);
    // (1, 1, 1, 1) unless occlusion is wanted and the node takes probes; values the renderer
    // provides come from its own "vivov_ProbesOcclusion".
    void SetForNode(const LightProbeContext& context, bool wanted, int probeMode, const RenderNode& node);

private:
    DrawBatcher& m_Batcher;
    float m_Last[4] = {0, 0, 0, 0};
};

class MainLightColourTracker
{
public:
    explicit MainLightColourTracker(DrawBatcher& batcher) : m_Batcher(batcher) {}
    void SetBeforePass(const ForwardLightSet& set);

private:
    DrawBatcher& m_Batcher;
    float m_Occlusion = 0.0f;
};
