// vivov-audiorender: mixes sound files (WAV, Ogg Vorbis) and an optional sine tone through the
// audio engine layer and writes the mix to a 16-bit stereo WAV file.
//
//   vivov-audiorender --out FILE [--seconds S] [--rate HZ] [--tone HZ] [--loop] [INPUT...]

#include "platform/audio/AudioEngine.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
struct Tone
{
    double frequency = 0.0;
    double rate = 48000.0;
    double phase = 0.0;
};

audio::Result ToneRead(audio::DSP* dsp, float*, float* out, unsigned int length, int, int outChannels)
{
    void* user = nullptr;
    dsp->getUserData(&user);
    auto* tone = static_cast<Tone*>(user);
    for (unsigned int i = 0; i < length; ++i)
    {
        float value = 0.25f * float(std::sin(tone->phase));
        tone->phase += 2.0 * M_PI * tone->frequency / tone->rate;
        if (tone->phase > 2.0 * M_PI)
            tone->phase -= 2.0 * M_PI;
        for (int c = 0; c < outChannels; ++c)
            out[size_t(i) * outChannels + c] = value;
    }
    return audio::kOK;
}

double ClockOf(void* seconds) { return *static_cast<double*>(seconds); }

int Fail(const char* what, audio::Result result)
{
    fprintf(stderr, "vivov-audiorender: %s: %s (%d)\n", what, audio::ErrorString(result), result);
    return 1;
}

int Usage()
{
    fprintf(stderr, "usage: vivov-audiorender --out FILE [--seconds S] [--rate HZ] [--tone HZ] [--loop] [INPUT...]\n");
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    std::string out;
    double seconds = 2.0;
    int rate = 48000;
    Tone tone;
    bool loop = false;
    std::vector<std::string> inputs;
    for (int i = 1; i < argc; ++i)
    {
        std::string arg = argv[i];
        auto value = [&]() -> const char* { return i + 1 < argc ? argv[++i] : nullptr; };
        if (arg == "--out" || arg == "--seconds" || arg == "--rate" || arg == "--tone")
        {
            const char* v = value();
            if (!v)
                return Usage();
            if (arg == "--out")
                out = v;
            else if (arg == "--seconds")
                seconds = atof(v);
            else if (arg == "--rate")
                rate = atoi(v);
            else
                tone.frequency = atof(v);
        }
        else if (arg == "--loop")
            loop = true;
        else if (!arg.empty() && arg[0] == '-')
            return Usage();
        else
            inputs.push_back(arg);
    }
    if (out.empty() || !(seconds > 0.0 && seconds <= 3600.0) || rate < 8000 || rate > 192000)
        return Usage();

    audio::System* system = nullptr;
    audio::Result result = audio::System_Create(&system);
    if (result != audio::kOK)
        return Fail("creating the system", result);
    system->setOutput(audio::kOutputWavWriter);
    system->setSoftwareFormat(rate, audio::kFormatPCM16, 2, 0, 1, 16);
    system->setWavWriterPath(out.c_str());
    double clock = 0.0;
    system->setPumpClock(ClockOf, &clock);
    if ((result = system->init(64, 0, nullptr)) != audio::kOK)
        return Fail(("starting the output " + out).c_str(), result);

    int failures = 0;
    std::vector<audio::Sound*> sounds;
    for (const std::string& input : inputs)
    {
        audio::Sound* sound = nullptr;
        audio::Mode mode = audio::kModeCreateStream | (loop ? audio::kModeLoopNormal : audio::kModeLoopOff);
        result = system->createSound(input.c_str(), mode, nullptr, &sound);
        audio::Channel channel;
        if (result == audio::kOK)
            result = system->playSound(-1, sound, false, &channel);
        if (result != audio::kOK)
        {
            Fail(input.c_str(), result);
            ++failures;
            continue;
        }
        sounds.push_back(sound);
    }
    audio::DSP* toneUnit = nullptr;
    if (tone.frequency > 0.0)
    {
        tone.rate = rate;
        audio::DSPDescription description;
        strcpy(description.name, "Tone");
        description.channels = 1;
        description.read = ToneRead;
        description.userData = &tone;
        audio::Channel channel;
        if ((result = system->createDSP(&description, &toneUnit)) != audio::kOK ||
            (result = system->playDSP(-1, toneUnit, false, &channel)) != audio::kOK)
            return Fail("playing the tone", result);
    }

    // Mix in steps of a tenth of a second, as a frame loop would.
    for (double t = 0.1; t < seconds + 0.05; t += 0.1)
    {
        clock = std::min(t, seconds);
        system->update();
    }
    unsigned int hi = 0, lo = 0;
    system->getDSPClock(&hi, &lo);
    if (toneUnit)
        toneUnit->release();
    for (audio::Sound* sound : sounds)
        sound->release();
    system->close();
    system->release();
    printf("%s: %llu frames at %d Hz\n", out.c_str(), (unsigned long long)(uint64_t(hi) << 32 | lo), rate);
    return failures == 0 ? 0 : 1;
}
