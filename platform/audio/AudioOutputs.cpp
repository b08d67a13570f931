// Where the mix goes: the pump (mixed by update() on the caller's thread), the WAV writer, a
// real-time null output on a thread of its own, and the desktop's sound device through SDL.

#include "platform/audio/AudioInternal.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#if VIVOV_HAVE_SDL2
#include <SDL.h>
#endif

namespace audio
{
namespace
{
using namespace std::chrono_literals;

class PumpOutput final : public Output
{
public:
    bool IsPump() const override { return true; }
};

class WavOutput final : public Output
{
public:
    bool Open(const char* path, int rate) { return m_Writer.Open(path, 2, rate); }
    bool IsPump() const override { return true; }
    void Write(const float* frames, unsigned int count) override { m_Writer.Write(frames, count); }

private:
    WavWriter m_Writer;
};

// Mixes one block per block period. The mixer waits for the system lock only briefly, so that a
// caller holding it (closing the output, say) is never waited on for long.
class NullRealtimeOutput final : public Output
{
public:
    explicit NullRealtimeOutput(SystemState& system) : m_System(system)
    {
        m_Thread = std::thread([this] { Run(); });
    }
    ~NullRealtimeOutput() override
    {
        m_Stop = true;
        m_Thread.join();
    }
    bool IsPump() const override { return false; }

private:
    void Run()
    {
        std::vector<float> block;
        auto next = std::chrono::steady_clock::now();
        while (!m_Stop)
        {
            if (m_System.lock.try_lock_for(5ms))
            {
                block.resize(size_t(m_System.bufferLength) * 2);
                auto period = std::chrono::duration<double>(double(m_System.bufferLength) / m_System.sampleRate);
                m_System.MixBlock(block.data(), true);
                m_System.lock.unlock();
                next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(period);
            }
            else
                next = std::chrono::steady_clock::now() + 1ms;
            std::this_thread::sleep_until(next);
        }
    }
    SystemState& m_System;
    std::atomic<bool> m_Stop{false};
    std::thread m_Thread;
};

#if VIVOV_HAVE_SDL2
class SDLOutput final : public Output
{
public:
    explicit SDLOutput(SystemState& system) : m_System(system) {}
    ~SDLOutput() override
    {
        if (m_Device)
            SDL_CloseAudioDevice(m_Device);
        if (m_SubsystemStarted)
            SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    bool Start()
    {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return false;
        m_SubsystemStarted = true;
        SDL_AudioSpec want{}, have{};
        want.freq = m_System.sampleRate;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = uint16_t(std::min(m_System.bufferLength, 8192u));
        want.callback = [](void* self, Uint8* stream, int bytes) {
            static_cast<SDLOutput*>(self)->Fill(reinterpret_cast<float*>(stream), bytes / int(sizeof(float) * 2));
        };
        want.userdata = this;
        m_Device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (!m_Device)
            return false;
        SDL_PauseAudioDevice(m_Device, 0);
        return true;
    }
    bool IsPump() const override { return false; }

private:
    void Fill(float* out, int frames)
    {
        int written = 0;
        if (m_System.lock.try_lock_for(5ms))
        {
            while (written < frames)
            {
                if (m_Read >= m_Ready)
                {
                    m_Block.resize(size_t(m_System.bufferLength) * 2);
                    m_System.MixBlock(m_Block.data(), true);
                    m_Read = 0;
                    m_Ready = m_System.bufferLength;
                }
                int take = std::min(frames - written, int(m_Ready - m_Read));
                std::copy_n(m_Block.data() + size_t(m_Read) * 2, size_t(take) * 2, out + size_t(written) * 2);
                written += take;
                m_Read += unsigned(take);
            }
            m_System.lock.unlock();
        }
        std::fill(out + size_t(written) * 2, out + size_t(frames) * 2, 0.0f);
    }
    SystemState& m_System;
    SDL_AudioDeviceID m_Device = 0;
    bool m_SubsystemStarted = false;
    std::vector<float> m_Block;
    unsigned int m_Read = 0, m_Ready = 0;
};
#endif
} // namespace

std::unique_ptr<Output> CreateOutput(SystemState& system, OutputType type, Result* result)
{
    *result = kOK;
    switch (type)
    {
    case kOutputPump:
    case kOutputNoSound: return std::make_unique<PumpOutput>();
    case kOutputWavWriter:
    {
        auto output = std::make_unique<WavOutput>();
        // The automatic output's file when the system was given none of its own.
        const std::string& path = system.wavPath.empty() && system.outputType == kOutputAutoDetect ? AutomaticWavPath() : system.wavPath;
        if (path.empty() || !output->Open(path.c_str(), system.sampleRate))
        {
            *result = kErrOutputInit;
            return nullptr;
        }
        return output;
    }
    case kOutputNullRealtime: return std::make_unique<NullRealtimeOutput>(system);
    case kOutputSDL:
    {
#if VIVOV_HAVE_SDL2
        auto output = std::make_unique<SDLOutput>(system);
        if (output->Start())
            return output;
#endif
        *result = kErrOutputInit;
        return nullptr;
    }
    default: *result = kErrPlugin; return nullptr;
    }
}

Result SystemState::StartOutput()
{
    OutputType type = outputType == kOutputAutoDetect ? AutomaticOutputType() : outputType;
    activeOutput = type;
    Result result = kOK;
    output = CreateOutput(*this, type, &result);
    return result;
}

void SystemState::StopOutput()
{
    // Callers do not hold the lock: a real-time mixer may need it to finish its block, and is joined
    // here.
    output.reset();
}

// ---------------------------------------------------------------------------------------------
// WavWriter

WavWriter::~WavWriter() { Close(); }

static void PutLE32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

static void PutLE16(uint8_t* p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

static void WriteHeader(FILE* file, int channels, int rate, uint64_t dataBytes)
{
    uint8_t header[44];
    uint32_t data = uint32_t(std::min<uint64_t>(dataBytes, 0xFFFFFFFFu - 36));
    memcpy(header, "RIFF", 4);
    PutLE32(header + 4, 36 + data);
    memcpy(header + 8, "WAVEfmt ", 8);
    PutLE32(header + 16, 16);
    PutLE16(header + 20, 1);
    PutLE16(header + 22, uint16_t(channels));
    PutLE32(header + 24, uint32_t(rate));
    PutLE32(header + 28, uint32_t(rate * channels * 2));
    PutLE16(header + 32, uint16_t(channels * 2));
    PutLE16(header + 34, 16);
    memcpy(header + 36, "data", 4);
    PutLE32(header + 40, data);
    fwrite(header, 1, sizeof(header), file);
}

bool WavWriter::Open(const char* path, int channels, int rate)
{
    Close();
    m_File = fopen(path, "wb");
    if (!m_File)
        return false;
    m_Channels = channels;
    m_Rate = rate;
    m_DataBytes = 0;
    WriteHeader(m_File, channels, rate, 0);
    return true;
}

void WavWriter::Write(const float* frames, unsigned int count)
{
    if (!m_File)
        return;
    std::vector<uint8_t> bytes(size_t(count) * m_Channels * 2);
    for (size_t i = 0; i < size_t(count) * m_Channels; ++i)
        FloatToSample(frames[i], bytes.data() + i * 2, kFormatPCM16);
    m_DataBytes += fwrite(bytes.data(), 1, bytes.size(), m_File);
}

void WavWriter::Close()
{
    if (!m_File)
        return;
    fseek(m_File, 0, SEEK_SET);
    WriteHeader(m_File, m_Channels, m_Rate, m_DataBytes);
    fclose(m_File);
    m_File = nullptr;
}
} // namespace audio
