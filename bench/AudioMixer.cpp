// bench-deps: vivov_audio
// Mixing one DSP block of 1024 frames: 32 looping channels at odd rates (resampled) in four groups,
// a custom unit on the master group, and a stream.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "platform/audio/AudioEngine.h"

namespace
{
constexpr unsigned int kBlock = 1024;
constexpr int kRate = 48000;

audio::Result PassThrough(audio::DSP*, float* in, float* out, unsigned int length, int, int channels)
{
    memcpy(out, in, sizeof(float) * length * size_t(channels));
    return audio::kOK;
}

audio::Result ReadTone(audio::Sound* sound, void* data, unsigned int bytes)
{
    (void)sound;
    auto* samples = static_cast<int16_t*>(data);
    for (unsigned int i = 0; i < bytes / 2; ++i)
        samples[i] = int16_t(8000.0 * std::sin(double(i) * 0.05));
    return audio::kOK;
}

double ClockOf(void* seconds) { return *static_cast<double*>(seconds); }

void BM_MixBlockOf32ChannelsInFourGroups(benchmark::State& state)
{
    audio::System* system = nullptr;
    audio::System_Create(&system);
    system->setOutput(audio::kOutputPump);
    system->setSoftwareFormat(kRate, audio::kFormatPCM16, 2, 0, 1, 16);
    system->setDSPBufferSize(kBlock, 4);
    double seconds = 0.0;
    system->setPumpClock(ClockOf, &seconds);
    system->init(64, 0, nullptr);

    audio::ChannelGroup* groups[4];
    for (audio::ChannelGroup*& group : groups)
        system->createChannelGroup("bench", &group);
    groups[0]->addGroup(groups[1]);
    audio::DSPDescription description;
    description.read = PassThrough;
    audio::DSP* unit = nullptr;
    system->createDSP(&description, &unit);
    audio::ChannelGroup* master = nullptr;
    system->getMasterChannelGroup(&master);
    master->addDSP(unit, nullptr);

    audio::CreateSoundInfo info;
    info.length = 44100 * 2 * 2;
    info.numChannels = 2;
    info.defaultFrequency = 44100;
    info.format = audio::kFormatPCM16;
    info.pcmReadCallback = ReadTone;
    audio::Sound* sample = nullptr;
    system->createSound("tone", audio::kModeOpenUser | audio::kModeCreateSample | audio::kModeLoopNormal, &info, &sample);
    audio::Sound* stream = nullptr;
    system->createSound("stream", audio::kModeOpenUser | audio::kModeCreateStream | audio::kModeLoopNormal, &info, &stream);
    for (int i = 0; i < 32; ++i)
    {
        audio::Channel channel;
        system->playSound(-1, sample, false, &channel);
        channel.setChannelGroup(groups[i % 4]);
        channel.setFrequency(44100.0f * (1.0f + 0.01f * float(i)));
    }
    audio::Channel streamChannel;
    system->playSound(-1, stream, false, &streamChannel);

    uint64_t frames = 0;
    for (auto _ : state)
    {
        frames += kBlock;
        seconds = double(frames) / kRate;
        system->update();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlock);
    system->release();
}
BENCHMARK(BM_MixBlockOf32ChannelsInFourGroups);
} // namespace
