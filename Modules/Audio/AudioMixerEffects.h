#pragma once
// The mixer's own effects, written as effect definitions and run through the effect adapter:
// "Duck Volume" (lowers a group by the level of a side-chain signal), "Send" (adds a group's signal,
// scaled, into a side-chain buffer), "Receive" (adds a side-chain buffer into a group), and the
// two faders "EmbeddedFader" and "VUFader" (a group's volume with a click-free ramp, metering and
// the silence measurement a mixer suspends on).

#include <array>
#include <cstdint>

#include "Modules/Audio/AudioEffectPlugins.h"

enum FaderFlags : uint32_t
{
    kFaderApplyVolume = 1u << 0,
    kFaderMetering = 1u << 1,
    kFaderMeasureSuspension = 1u << 2,
};

struct FaderChannelMeter
{
    float peak, peakHold, rmsPower, rmsHold;
    int32_t peakHoldCountdown, rmsHoldCountdown;
};

struct FaderState
{
    float targetVolume, currentVolume, rmsCoefficient, peakDecay, holdDecay;
    float suspensionLevel;
    int32_t holdLength;
    uint32_t flags;
    int32_t suspensionCountdown;
    FaderChannelMeter meters[8];
    float maxPeak, maxPeakHold, maxRmsPower, maxRmsHold;
};

struct DuckVolumeState
{
    float detector, gain, gainStep;
    float threshold, ratio, attack, release, makeUpGain, knee, sidechainMix;
    int32_t countdown;
};

// Per effect of a mixer instance: its unit, wet and dry connections, wet level and send level.
struct MixerEffectInstance
{
    audio::DSP* unit;
    audio::DSPConnection* wetConnection;
    audio::DSPConnection* dryConnection;
    float wetLevel;
    float currentSendLevel;
    float* sideChainBuffer;
};

void InitFaderState(FaderState& state, float sampleRate);

enum MixerBuiltinEffect
{
    kMixerDuckVolume,
    kMixerReceive,
    kMixerSend,
    kMixerEmbeddedFader,
    kMixerVUFader,
    kMixerBuiltinCount,
};
// The holder of a built-in effect's description (made once).
const AudioEffectDescriptionHolder& GetMixerBuiltinEffect(MixerBuiltinEffect effect);
// The definitions as written (the duck's seven parameters among them).
const AudioEffectDefinition& GetMixerBuiltinDefinition(MixerBuiltinEffect effect);
