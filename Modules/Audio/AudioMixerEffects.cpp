#include "Modules/Audio/AudioMixerEffects.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace
{
float Log10Power(float x)
{
    return 10.0f * std::log10(std::max(x, 1e-30f));
}

void MeterHold(float value, float& hold, int32_t& countdown, const FaderState& s)
{
    if (value > hold)
    {
        hold = value;
        countdown = s.holdLength;
    }
    else if (--countdown <= 0)
    {
        countdown = 0;
        hold = hold * s.holdDecay + 1e-16f;
    }
}

int FaderProcess(AudioEffectState* state, float* in, float* out, unsigned int length, int inChannels, int)
{
    auto* s = static_cast<FaderState*>(state->effectData);
    const size_t channels = size_t(std::max(inChannels, 0));
    if (s == nullptr)
    {
        std::memcpy(out, in, sizeof(float) * length * channels);
        return 0;
    }
    if ((s->flags & kFaderApplyVolume) != 0 && std::fabs(s->targetVolume - 1.0f) >= 0.001f)
    {
        const float from = s->currentVolume, to = s->targetVolume;
        for (unsigned int k = 0; k < length; ++k)
        {
            const float g = from + float(k) * (to - from) / float(length);
            for (size_t c = 0; c < channels; ++c)
                out[k * channels + c] = in[k * channels + c] * g;
        }
        s->currentVolume = to;
    }
    else
        std::memcpy(out, in, sizeof(float) * length * channels);
    if ((s->flags & kFaderMetering) != 0)
    {
        const size_t metered = std::min<size_t>(channels, 8);
        for (unsigned int k = 0; k < length; ++k)
        {
            for (size_t c = 0; c < metered; ++c)
            {
                FaderChannelMeter& m = s->meters[c];
                const float x = out[k * channels + c];
                m.rmsPower += (x * x - m.rmsPower) * s->rmsCoefficient + 1e-16f;
                MeterHold(m.rmsPower, m.rmsHold, m.rmsHoldCountdown, *s);
                m.peak = std::fabs(x) >= m.peak ? std::fabs(x) : m.peak * s->peakDecay + 1e-16f;
                MeterHold(m.peak, m.peakHold, m.peakHoldCountdown, *s);
            }
            s->maxPeak = s->maxPeakHold = s->maxRmsPower = s->maxRmsHold = 0.0f;
            for (size_t c = 0; c < metered; ++c)
            {
                s->maxPeak = std::max(s->maxPeak, s->meters[c].peak);
                s->maxPeakHold = std::max(s->maxPeakHold, s->meters[c].peakHold);
                s->maxRmsPower = std::max(s->maxRmsPower, s->meters[c].rmsPower);
                s->maxRmsHold = std::max(s->maxRmsHold, s->meters[c].rmsHold);
            }
        }
    }
    if ((s->flags & kFaderMeasureSuspension) != 0)
    {
        for (unsigned int k = 0; k < length; ++k)
        {
            float m = 0.0f;
            for (size_t c = 0; c < channels; ++c)
                m = std::max(m, std::fabs(out[k * channels + c]));
            s->suspensionLevel += (m * m - s->suspensionLevel) * s->rmsCoefficient + 1e-16f;
        }
        if (s->suspensionCountdown > 0)
            s->suspensionCountdown = std::max(s->suspensionCountdown - int32_t(length), 0);
    }
    return 0;
}

int SendProcess(AudioEffectState* state, float* in, float* out, unsigned int length, int inChannels, int)
{
    const size_t n = size_t(length) * size_t(std::max(inChannels, 0));
    std::memcpy(out, in, sizeof(float) * n);
    auto* e = static_cast<MixerEffectInstance*>(state->effectData);
    if (e == nullptr || state->sideChainBuffer == nullptr || n == 0)
        return 0;
    const float from = e->currentSendLevel, to = e->wetLevel;
    for (size_t i = 0; i < n; ++i)
    {
        const float level = from + (to - from) * float(i + 1) / float(n);
        state->sideChainBuffer[i] += level * in[i];
    }
    e->currentSendLevel = to;
    return 0;
}

int ReceiveProcess(AudioEffectState* state, float* in, float* out, unsigned int length, int inChannels, int)
{
    const size_t n = size_t(length) * size_t(std::max(inChannels, 0));
    for (size_t i = 0; i < n; ++i)
        out[i] = in[i] + (state->sideChainBuffer != nullptr ? state->sideChainBuffer[i] : 0.0f);
    return 0;
}

int DuckCreate(AudioEffectState* state)
{
    auto* d = new DuckVolumeState();
    std::memset(d, 0, sizeof(*d));
    const AudioEffectDefinition& def = GetMixerBuiltinDefinition(kMixerDuckVolume);
    float* p = &d->threshold;
    for (uint32_t i = 0; i < def.numParameters; ++i)
        p[i] = def.parameters[i].defaultValue;
    state->effectData = d;
    return 0;
}

int DuckRelease(AudioEffectState* state)
{
    delete static_cast<DuckVolumeState*>(state->effectData);
    state->effectData = nullptr;
    return 0;
}

int DuckSetFloat(AudioEffectState* state, int index, float value)
{
    auto* d = static_cast<DuckVolumeState*>(state->effectData);
    if (d != nullptr && index >= 0 && index < 7)
        (&d->threshold)[index] = value;
    return 0;
}

int DuckGetFloatBuffer(AudioEffectState* state, const char*, float* buffer, int samples)
{
    auto* d = static_cast<DuckVolumeState*>(state->effectData);
    if (d != nullptr && buffer != nullptr && samples >= 2)
    {
        buffer[0] = Log10Power(d->detector);
        buffer[1] = 20.0f * std::log10(std::max(d->gain, 1e-30f));
    }
    return 0;
}

int DuckProcess(AudioEffectState* state, float* in, float* out, unsigned int length, int inChannels, int)
{
    auto* d = static_cast<DuckVolumeState*>(state->effectData);
    const size_t channels = size_t(std::max(inChannels, 0));
    if (d == nullptr)
    {
        std::memcpy(out, in, sizeof(float) * length * channels);
        return 0;
    }
    const float rate = float(state->sampleRate > 0 ? state->sampleRate : 48000);
    auto coefficient = [&](float seconds) {
        const float product = float(channels) * seconds * rate;
        return product > 0.0f ? 1.0f - std::pow(0.01f, 1.0f / product) : 1.0f;
    };
    const float attack = coefficient(d->attack), release = coefficient(d->release);
    const float makeUp = std::pow(10.0f, d->makeUpGain * 0.05f);
    const float thresholdFactor = std::pow(10.0f, -0.1f * d->threshold);
    const float kneeFactor = std::pow(10.0f, -0.1f * d->knee);
    const float slope = (1.0f / d->ratio - 1.0f) * 0.5f;
    const float kneeCoefficient = slope * 0.025f / (d->knee > 0.0f ? d->knee : 1.0f);
    const float* side = state->sideChainBuffer;
    for (unsigned int k = 0; k < length; ++k)
    {
        float p = 1e-11f;
        for (size_t c = 0; c < channels; ++c)
        {
            const float x = in[k * channels + c];
            const float s = side != nullptr ? side[k * channels + c] : 0.0f;
            const float v = x + (s - x) * d->sidechainMix;
            p = std::max(p, v * v);
        }
        d->detector += (p - d->detector) * (p > d->detector ? attack : release) + 1e-16f;
        if (--d->countdown <= 0)
        {
            d->countdown = 8;
            const float r = thresholdFactor * d->detector;
            float target;
            if (r < kneeFactor)
                target = makeUp;
            else if (r >= 1.0f / kneeFactor)
                target = makeUp * std::pow(r, slope);
            else
            {
                const float y = 10.0f * std::log10(r) + d->knee;
                target = makeUp * std::pow(10.0f, kneeCoefficient * y * y);
            }
            d->gainStep = (target - d->gain) * 0.125f;
        }
        d->gain += d->gainStep;
        for (size_t c = 0; c < channels; ++c)
            out[k * channels + c] = in[k * channels + c] * d->gain;
    }
    return 0;
}

AudioEffectParameterDefinition g_DuckParameters[7] = {
    {"Threshold", "dB", "Sidechain threshold above which ducking is applied", -80.0f, 0.0f, -10.0f, 1.0f, 1.0f},
    {"Ratio", "%", "Ducking ratio", 0.2f, 10.0f, 2.0f, 1.0f, 1.0f},
    {"Attack Time", "s", "Attack time for sidechain level detector", 0.0f, 10.0f, 0.1f, 1.0f, 3.0f},
    {"Release Time", "s", "Release time for sidechain level detector", 0.0f, 10.0f, 0.3f, 1.0f, 3.0f},
    {"Make-up Gain", "dB", "Make-up gain", -80.0f, 40.0f, 0.0f, 1.0f, 1.0f},
    {"Knee", "dB", "Sharpness of compression curve knee", 0.0f, 50.0f, 10.0f, 1.0f, 1.0f},
    {"Sidechain Mix", "%",
     "Sidechain/source mix. If set to 100% the compressor detects level entirely from sidechain signal.", 0.0f, 1.0f,
     1.0f, 100.0f, 1.0f},
};

AudioEffectDefinition Definition(const char* name, uint64_t flags, AudioEffectProcessCallback process)
{
    AudioEffectDefinition d;
    std::memset(&d, 0, sizeof(d));
    d.structSize = sizeof(AudioEffectDefinition);
    d.paramStructSize = sizeof(AudioEffectParameterDefinition);
    d.apiVersion = kAudioEffectHostAPIVersion;
    d.pluginVersion = 1;
    d.flags = flags;
    std::strncpy(d.name, name, sizeof(d.name) - 1);
    d.process = process;
    return d;
}

const AudioEffectDefinition* Definitions()
{
    static const std::array<AudioEffectDefinition, kMixerBuiltinCount> s_Definitions = [] {
        AudioEffectDefinition duck = Definition("Duck Volume", kAudioEffectSideChainTarget, &DuckProcess);
        duck.create = &DuckCreate;
        duck.release = &DuckRelease;
        duck.setFloatParameter = &DuckSetFloat;
        duck.getFloatBuffer = &DuckGetFloatBuffer;
        duck.numParameters = 7;
        duck.parameters = g_DuckParameters;
        return std::array<AudioEffectDefinition, kMixerBuiltinCount>{
            duck, Definition("Receive", kAudioEffectSideChainTarget, &ReceiveProcess), Definition("Send", 0, &SendProcess),
            Definition("EmbeddedFader", 0, &FaderProcess), Definition("VUFader", 0, &FaderProcess)};
    }();
    return s_Definitions.data();
}
} // namespace

void InitFaderState(FaderState& state, float sampleRate)
{
    state.rmsCoefficient = 1.0f - std::pow(0.01f, 1.0f / (0.3f * sampleRate));
    state.peakDecay = std::pow(0.1f, 1.0f / (1.7f * sampleRate));
    state.holdDecay = std::pow(10.0f, -0.5f / sampleRate);
    state.holdLength = int32_t(std::floor(2.0f * sampleRate));
}

const AudioEffectDefinition& GetMixerBuiltinDefinition(MixerBuiltinEffect effect)
{
    return Definitions()[effect];
}

const AudioEffectDescriptionHolder& GetMixerBuiltinEffect(MixerBuiltinEffect effect)
{
    static const std::array<AudioEffectDescriptionHolder, kMixerBuiltinCount> s_Holders = [] {
        std::array<AudioEffectDescriptionHolder, kMixerBuiltinCount> h;
        for (int i = 0; i < kMixerBuiltinCount; ++i)
            h[size_t(i)].description = BuildEffectDescription(Definitions()[i]);
        return h;
    }();
    return s_Holders[effect];
}
