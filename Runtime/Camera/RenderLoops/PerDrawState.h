#pragma once
// Per-draw built-in state: the setters that write the built-in shader values an object draw reads
// (SH probe values, LOD cross-fade, mirror sign, reflection probes, lightmap scale-offsets, probe
// occlusion, main light colour) into the device's built-in block, each flushing the batcher's
// pending draws and recording the value as a per-draw override when it changes inside a batch.
// The trackers remember what they wrote last and touch the device only on a change.

#include <cstdint>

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

class ProbeOcclusionTracker
{
public:
    explicit ProbeOcclusionTracker(DrawBatcher& batcher);
    void Set(const float value[4]);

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
