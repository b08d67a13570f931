// fuzz-deps: vivov_audio
// Fuzz target for the sound file readers (WAV, raw PCM, Ogg Vorbis): sound files come from the app's
// data and from downloads, so any bytes must open or be refused with a result, and play without
// reading past what is there.

#include "fuzz/AudioDecodeFuzz.h"

#include <cstring>

#include "platform/audio/AudioEngine.h"

namespace
{
struct Input
{
    const uint8_t* data;
    size_t size;
    size_t position;
};

audio::Result Open(const char*, unsigned int* size, void** handle, void* userData)
{
    auto* input = static_cast<Input*>(userData);
    input->position = 0;
    *size = unsigned(input->size);
    *handle = input;
    return audio::kOK;
}
audio::Result Close(void*, void*) { return audio::kOK; }
audio::Result Read(void* handle, void* buffer, unsigned int size, unsigned int* read, void*)
{
    auto* input = static_cast<Input*>(handle);
    size_t n = std::min<size_t>(size, input->size - input->position);
    if (n > 0)
        memcpy(buffer, input->data + input->position, n);
    input->position += n;
    *read = unsigned(n);
    return n < size ? audio::kErrFileEOF : audio::kOK;
}
audio::Result Seek(void* handle, unsigned int position, void*)
{
    auto* input = static_cast<Input*>(handle);
    if (position > input->size)
        return audio::kErrFileCouldNotSeek;
    input->position = position;
    return audio::kOK;
}

double g_Seconds = 0.0;

audio::System* GetSystem()
{
    static audio::System* system = [] {
        audio::System* made = nullptr;
        audio::System_Create(&made);
        made->setOutput(audio::kOutputPump);
        made->setDSPBufferSize(256, 4);
        made->setPumpClock([](void*) { return g_Seconds; }, nullptr);
        made->init(8, 0, nullptr);
        return made;
    }();
    return system;
}

void PutLE(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(value >> (8 * i)));
}

std::vector<uint8_t> MakeWav(uint16_t tag, uint16_t channels, uint16_t bits, uint32_t frames)
{
    const uint32_t dataBytes = frames * channels * (bits / 8);
    std::vector<uint8_t> wav = {'R', 'I', 'F', 'F'};
    PutLE(wav, 36 + dataBytes, 4);
    for (char c : {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '})
        wav.push_back(uint8_t(c));
    PutLE(wav, 16, 4);
    PutLE(wav, tag, 2);
    PutLE(wav, channels, 2);
    PutLE(wav, 44100, 4);
    PutLE(wav, 44100u * channels * (bits / 8), 4);
    PutLE(wav, channels * (bits / 8), 2);
    PutLE(wav, bits, 2);
    for (char c : {'d', 'a', 't', 'a'})
        wav.push_back(uint8_t(c));
    PutLE(wav, dataBytes, 4);
    for (uint32_t i = 0; i < dataBytes; ++i)
        wav.push_back(uint8_t(i * 37));
    return wav;
}
} // namespace

bool AudioDecodeFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return false;
    static const audio::Mode kModes[] = {
        audio::kModeCreateSample, audio::kModeCreateCompressedSample,
        audio::kModeCreateStream | audio::kModeLoopNormal, audio::kModeCreateSample | audio::kModeOpenRaw};
    const audio::Mode mode = kModes[data[0] % 4];
    Input input{data + 1, size - 1, 0};
    audio::CreateSoundInfo info;
    info.userOpen = Open;
    info.userClose = Close;
    info.userRead = Read;
    info.userSeek = Seek;
    info.userData = &input;
    if (mode & audio::kModeOpenRaw)
    {
        info.format = audio::SoundFormat(1 + data[0] / 4 % 5);
        info.numChannels = 1 + data[0] / 32 % 3;
        info.defaultFrequency = 22050;
    }
    audio::System* system = GetSystem();
    audio::Sound* sound = nullptr;
    if (system->createSound("fuzz", mode, &info, &sound) != audio::kOK)
        return false;
    audio::Channel channel;
    if (system->playSound(-1, sound, false, &channel) == audio::kOK)
    {
        channel.setFrequency(30000.0f);
        unsigned int length = 0;
        sound->getLength(&length, audio::kTimeUnitPCM);
        if (length > 2)
            channel.setPosition(length - 2, audio::kTimeUnitPCM);
        g_Seconds += 4 * 256 / 48000.0;
        system->update();
    }
    sound->release();
    system->update();
    return true;
}

std::vector<std::vector<uint8_t>> BuildAudioDecodeSamples()
{
    struct Format
    {
        uint16_t tag, bits;
    };
    std::vector<std::vector<uint8_t>> samples;
    for (Format format : {Format{1, 8}, Format{1, 16}, Format{1, 24}, Format{3, 32}})
        for (uint16_t channels : {1, 2})
        {
            const std::vector<uint8_t> wav = MakeWav(format.tag, channels, format.bits, 300);
            for (uint8_t mode = 0; mode < 4; ++mode)
            {
                std::vector<uint8_t> sample = {mode};
                sample.insert(sample.end(), wav.begin(), wav.end());
                samples.push_back(sample);
            }
            // Every header byte broken in two ways, and the file cut at every header position.
            for (size_t at = 0; at < 44; ++at)
                for (uint8_t value : {uint8_t(0x00), uint8_t(0xFF)})
                {
                    std::vector<uint8_t> sample = {uint8_t(at % 3)};
                    sample.insert(sample.end(), wav.begin(), wav.end());
                    sample[1 + at] = value;
                    samples.push_back(sample);
                }
            for (size_t cut = 0; cut < 60; cut += 3)
            {
                std::vector<uint8_t> sample = {uint8_t(cut % 3)};
                sample.insert(sample.end(), wav.begin(), wav.begin() + long(std::min(cut, wav.size())));
                samples.push_back(sample);
            }
        }
    return samples;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AudioDecodeFuzzOneInput(data, size);
    return 0;
}
