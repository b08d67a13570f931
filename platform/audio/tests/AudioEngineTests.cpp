// The audio engine layer on the pump output: every mix happens inside update() on the test's
// thread, at the frames the test's clock makes due, so each case is exact and repeatable.

#include "platform/audio/AudioEngine.h"

#include <gtest/gtest.h>
#include <vorbis/vorbisenc.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace audio;
using Bytes = std::vector<uint8_t>;

constexpr int kRate = 48000;
constexpr unsigned int kBlock = 256;

// ---------------------------------------------------------------------------------------------
// Fixtures: WAV and Ogg files made here, and an in-memory file system behind the hooks.

void Put32(Bytes& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
void Put16(Bytes& b, uint16_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

// A WAV file of `frames` frames whose sample (frame, channel) is value(frame, channel).
template <typename F>
Bytes MakeWav(SoundFormat format, int channels, int rate, int frames, F value)
{
    const int bytes = format == kFormatPCM8 ? 1 : format == kFormatPCM16 ? 2 : format == kFormatPCM24 ? 3 : 4;
    Bytes data;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
        {
            float v = value(f, c);
            if (format == kFormatPCM8)
                data.push_back(uint8_t(int(std::lround(v * 127.0f)) + 128)); // WAV 8-bit is unsigned
            else if (format == kFormatPCM16)
                Put16(data, uint16_t(int16_t(std::lround(v * 32767.0f))));
            else if (format == kFormatPCM24)
            {
                int32_t s = int32_t(std::lround(double(v) * 8388607.0));
                for (int i = 0; i < 3; ++i)
                    data.push_back(uint8_t(s >> (8 * i)));
            }
            else
            {
                uint32_t u;
                memcpy(&u, &v, 4);
                Put32(data, u);
            }
        }
    Bytes wav = {'R', 'I', 'F', 'F'};
    Put32(wav, uint32_t(36 + 8 + data.size() + 12));
    for (char c : std::string("WAVEfmt "))
        wav.push_back(uint8_t(c));
    Put32(wav, 16);
    Put16(wav, format == kFormatPCMFloat ? 3 : 1);
    Put16(wav, uint16_t(channels));
    Put32(wav, uint32_t(rate));
    Put32(wav, uint32_t(rate * channels * bytes));
    Put16(wav, uint16_t(channels * bytes));
    Put16(wav, uint16_t(bytes * 8));
    // A chunk the reader must skip.
    for (char c : std::string("LIST"))
        wav.push_back(uint8_t(c));
    Put32(wav, 4);
    for (char c : std::string("INFO"))
        wav.push_back(uint8_t(c));
    for (char c : std::string("data"))
        wav.push_back(uint8_t(c));
    Put32(wav, uint32_t(data.size()));
    wav.insert(wav.end(), data.begin(), data.end());
    return wav;
}

Bytes MakeConstantWav(float value, int frames, SoundFormat format = kFormatPCMFloat, int channels = 1)
{
    return MakeWav(format, channels, kRate, frames, [&](int, int) { return value; });
}

// An Ogg Vorbis file of a sine tone.
Bytes MakeOggTone(int rate, int frames, float frequency, float amplitude)
{
    vorbis_info vi;
    vorbis_info_init(&vi);
    EXPECT_EQ(vorbis_encode_init_vbr(&vi, 1, rate, 0.5f), 0);
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_block vb;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    ogg_stream_init(&os, 1234);
    Bytes out;
    ogg_page og;
    ogg_packet op, header, headerComment, headerCode;
    auto writePage = [&](const ogg_page& page) {
        out.insert(out.end(), page.header, page.header + page.header_len);
        out.insert(out.end(), page.body, page.body + page.body_len);
    };
    vorbis_analysis_headerout(&vd, &vc, &header, &headerComment, &headerCode);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &headerComment);
    ogg_stream_packetin(&os, &headerCode);
    while (ogg_stream_flush(&os, &og))
        writePage(og);
    const int chunk = 1024;
    for (int at = 0;; at += chunk)
    {
        int n = std::min(chunk, frames - at);
        if (n > 0)
        {
            float** buffer = vorbis_analysis_buffer(&vd, n);
            for (int i = 0; i < n; ++i)
                buffer[0][i] = amplitude * std::sin(2.0f * float(M_PI) * frequency * float(at + i) / float(rate));
        }
        vorbis_analysis_wrote(&vd, std::max(n, 0));
        while (vorbis_analysis_blockout(&vd, &vb) == 1)
        {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            while (vorbis_bitrate_flushpacket(&vd, &op))
            {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &og))
                    writePage(og);
            }
        }
        if (n <= 0)
            break;
    }
    while (ogg_stream_flush(&os, &og))
        writePage(og);
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    return out;
}

struct MemoryFiles
{
    std::map<std::string, Bytes> files;
    int opens = 0;
    int closes = 0;
    std::vector<std::string> names;
};
MemoryFiles* g_Files = nullptr;

struct OpenFile
{
    const Bytes* data;
    size_t position;
};

Result MemOpen(const char* name, unsigned int* size, void** handle, void*)
{
    g_Files->names.push_back(name);
    auto it = g_Files->files.find(name);
    if (it == g_Files->files.end())
        return kErrFileNotFound;
    ++g_Files->opens;
    *size = unsigned(it->second.size());
    *handle = new OpenFile{&it->second, 0};
    return kOK;
}
Result MemClose(void* handle, void*)
{
    ++g_Files->closes;
    delete static_cast<OpenFile*>(handle);
    return kOK;
}
Result MemRead(void* handle, void* buffer, unsigned int size, unsigned int* read, void*)
{
    auto* file = static_cast<OpenFile*>(handle);
    size_t n = std::min<size_t>(size, file->data->size() - file->position);
    memcpy(buffer, file->data->data() + file->position, n);
    file->position += n;
    *read = unsigned(n);
    return n < size ? kErrFileEOF : kOK;
}
Result MemSeek(void* handle, unsigned int position, void*)
{
    auto* file = static_cast<OpenFile*>(handle);
    if (position > file->data->size())
        return kErrFileCouldNotSeek;
    file->position = position;
    return kOK;
}

// Records what reaches the master group's output, as a unit the caller adds would see it.
struct Capture
{
    std::vector<float> frames; // stereo
    std::vector<unsigned int> lengths;
    std::vector<std::pair<int, int>> channelCounts;
};

Result CaptureRead(DSP* dsp, float* in, float* out, unsigned int length, int inChannels, int outChannels)
{
    void* user = nullptr;
    dsp->getUserData(&user);
    auto* capture = static_cast<Capture*>(user);
    capture->lengths.push_back(length);
    capture->channelCounts.push_back({inChannels, outChannels});
    memcpy(out, in, sizeof(float) * length * size_t(outChannels));
    if (inChannels == 2)
        capture->frames.insert(capture->frames.end(), in, in + size_t(length) * 2);
    return kOK;
}

double ClockOf(void* context) { return *static_cast<double*>(context); }

class AudioEngineTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Files = &m_Files;
        ASSERT_EQ(System_Create(&m_System), kOK);
        ASSERT_EQ(m_System->setOutput(kOutputPump), kOK);
        ASSERT_EQ(m_System->setSoftwareFormat(kRate, kFormatPCM16, 0, 6, 1, 16), kOK);
        ASSERT_EQ(m_System->setDSPBufferSize(kBlock, 4), kOK);
        ASSERT_EQ(m_System->setFileSystem(MemOpen, MemClose, MemRead, MemSeek, 0), kOK);
        ASSERT_EQ(m_System->setPumpClock(ClockOf, &m_Seconds), kOK);
        Init(32);
    }
    void TearDown() override
    {
        m_System->release();
        g_Files = nullptr;
    }
    void Init(int channels)
    {
        ASSERT_EQ(m_System->init(channels, 0, nullptr), kOK);
        ASSERT_EQ(m_System->getMasterChannelGroup(&m_Master), kOK);
        DSPDescription description;
        strcpy(description.name, "Capture");
        description.read = CaptureRead;
        description.userData = &m_Capture;
        ASSERT_EQ(m_System->createDSP(&description, &m_CaptureDSP), kOK);
        ASSERT_EQ(m_Master->addDSP(m_CaptureDSP, nullptr), kOK);
    }
    // Advances the clock by whole blocks and runs one update.
    void Pump(unsigned int blocks)
    {
        m_Frames += uint64_t(blocks) * kBlock;
        m_Seconds = double(m_Frames) / kRate;
        ASSERT_EQ(m_System->update(), kOK);
    }
    uint64_t Clock()
    {
        unsigned int hi = 0, lo = 0;
        m_System->getDSPClock(&hi, &lo);
        return uint64_t(hi) << 32 | lo;
    }
    float Left(size_t frame) const { return m_Capture.frames.at(frame * 2); }
    float Right(size_t frame) const { return m_Capture.frames.at(frame * 2 + 1); }

    Sound* MakeSound(const std::string& name, const Bytes& bytes, Mode mode = kModeCreateSample | kModeLoopOff)
    {
        m_Files.files[name] = bytes;
        Sound* sound = nullptr;
        EXPECT_EQ(m_System->createSound(name.c_str(), mode, nullptr, &sound), kOK);
        return sound;
    }

    MemoryFiles m_Files;
    System* m_System = nullptr;
    ChannelGroup* m_Master = nullptr;
    DSP* m_CaptureDSP = nullptr;
    Capture m_Capture;
    double m_Seconds = 0.0;
    uint64_t m_Frames = 0;
};

// ---------------------------------------------------------------------------------------------
// Sounds through the hooks

TEST_F(AudioEngineTest, WavAndOggSoundsAreReadThroughTheHooksAtTheirFileOffset)
{
    // Both sounds sit inside one bundle file, between unrelated bytes.
    Bytes wav = MakeWav(kFormatPCM16, 2, 22050, 300, [](int f, int c) { return (c == 0 ? 1.0f : -1.0f) * float(f) / 1000.0f; });
    Bytes ogg = MakeOggTone(44100, 44100, 440.0f, 0.5f);
    Bytes bundle(100, 0xAB);
    const unsigned int wavOffset = unsigned(bundle.size());
    bundle.insert(bundle.end(), wav.begin(), wav.end());
    bundle.insert(bundle.end(), 37, 0xCD);
    const unsigned int oggOffset = unsigned(bundle.size());
    bundle.insert(bundle.end(), ogg.begin(), ogg.end());
    bundle.insert(bundle.end(), 64, 0xEF);
    m_Files.files["bundle.res"] = bundle;

    CreateSoundInfo info;
    info.fileOffset = wavOffset;
    info.length = unsigned(wav.size());
    Sound* wavSound = nullptr;
    ASSERT_EQ(m_System->createSound("bundle.res", kModeCreateSample | kModeLoopOff, &info, &wavSound), kOK);
    SoundType type;
    SoundFormat format;
    int channels = 0, bits = 0;
    ASSERT_EQ(wavSound->getFormat(&type, &format, &channels, &bits), kOK);
    EXPECT_EQ(type, kSoundTypeWAV);
    EXPECT_EQ(format, kFormatPCM16);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(bits, 16);
    unsigned int length = 0;
    wavSound->getLength(&length, kTimeUnitPCM);
    EXPECT_EQ(length, 300u);
    wavSound->getLength(&length, kTimeUnitPCMBytes);
    EXPECT_EQ(length, 1200u);
    float frequency = 0;
    wavSound->getDefaults(&frequency, nullptr, nullptr, nullptr);
    EXPECT_EQ(frequency, 22050.0f);
    void *p1, *p2;
    unsigned int l1, l2;
    ASSERT_EQ(wavSound->lock(4 * 250, 4, &p1, &p2, &l1, &l2), kOK);
    int16_t sample[2];
    memcpy(sample, p1, 4);
    EXPECT_EQ(sample[0], int16_t(std::lround(0.25f * 32767.0f)));
    EXPECT_EQ(sample[1], int16_t(std::lround(-0.25f * 32767.0f)));
    wavSound->unlock(p1, p2, l1, l2);

    info = CreateSoundInfo();
    info.fileOffset = oggOffset;
    info.length = unsigned(ogg.size());
    for (Mode mode : {Mode(kModeCreateSample), Mode(kModeCreateCompressedSample), Mode(kModeCreateStream)})
    {
        SCOPED_TRACE(mode);
        Sound* oggSound = nullptr;
        ASSERT_EQ(m_System->createSound("bundle.res", mode, &info, &oggSound), kOK);
        ASSERT_EQ(oggSound->getFormat(&type, &format, &channels, nullptr), kOK);
        EXPECT_EQ(type, kSoundTypeOggVorbis);
        EXPECT_EQ(channels, 1);
        EXPECT_EQ(format, mode == kModeCreateCompressedSample ? kFormatCompressed : kFormatPCM16);
        oggSound->getLength(&length, kTimeUnitPCM);
        EXPECT_EQ(length, 44100u);
        oggSound->getLength(&length, kTimeUnitMS);
        EXPECT_EQ(length, 1000u);
        oggSound->release();
    }
    EXPECT_EQ(m_Files.opens, m_Files.closes);
    for (const std::string& name : m_Files.names)
        EXPECT_EQ(name, "bundle.res");
}

TEST_F(AudioEngineTest, WavSampleFormatsDecodeToTheSameSignal)
{
    struct Case
    {
        SoundFormat format;
        float tolerance;
    };
    for (Case c : {Case{kFormatPCM8, 0.01f}, Case{kFormatPCM16, 1e-4f}, Case{kFormatPCM24, 1e-6f}, Case{kFormatPCMFloat, 0.0f}})
    {
        SCOPED_TRACE(c.format);
        Sound* sound = MakeSound("f.wav", MakeConstantWav(0.5f, 4 * kBlock, c.format));
        ASSERT_NE(sound, nullptr);
        SoundFormat format;
        sound->getFormat(nullptr, &format, nullptr, nullptr);
        EXPECT_EQ(format, c.format);
        Channel channel;
        ASSERT_EQ(m_System->playSound(-1, sound, false, &channel), kOK);
        m_Capture.frames.clear();
        Pump(1);
        ASSERT_EQ(m_Capture.frames.size(), size_t(kBlock) * 2);
        EXPECT_NEAR(Left(10), 0.5f, c.tolerance);
        EXPECT_NEAR(Right(kBlock - 1), 0.5f, c.tolerance);
        sound->release();
        Pump(1);
    }
}

TEST_F(AudioEngineTest, BadFilesAreRefusedWithTheirResult)
{
    Bytes wav = MakeConstantWav(0.5f, 100, kFormatPCM16);
    Bytes truncatedHeader(wav.begin(), wav.begin() + 30);
    Bytes wrongAlign = wav;
    wrongAlign[32] = 7; // block align
    Bytes shortData = wav;
    shortData.resize(wav.size() - 100); // the data chunk claims more than the file holds
    Bytes int32 = MakeConstantWav(0.5f, 10, kFormatPCM32);
    struct Case
    {
        const char* name;
        Bytes bytes;
        Result expected;
    };
    const Case cases[] = {
        {"short.wav", truncatedHeader, kErrFileBad},
        {"align.wav", wrongAlign, kErrFileBad},
        {"int32.wav", int32, kErrFormat},
        {"text.txt", Bytes{'h', 'e', 'l', 'l', 'o', '!'}, kErrFormat},
        {"tiny", Bytes{'R', 'I'}, kErrFormat},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Files.files[c.name] = c.bytes;
        Sound* sound = reinterpret_cast<Sound*>(1);
        EXPECT_EQ(m_System->createSound(c.name, kModeCreateSample, nullptr, &sound), c.expected);
        EXPECT_EQ(sound, nullptr);
    }
    Sound* sound = nullptr;
    EXPECT_EQ(m_System->createSound("missing.wav", kModeCreateSample, nullptr, &sound), kErrFileNotFound);
    // A data chunk cut short plays what is there.
    m_Files.files["cut.wav"] = shortData;
    ASSERT_EQ(m_System->createSound("cut.wav", kModeCreateSample, nullptr, &sound), kOK);
    unsigned int length = 0;
    sound->getLength(&length, kTimeUnitPCM);
    EXPECT_EQ(length, 50u);
    EXPECT_EQ(m_Files.opens, m_Files.closes);
    EXPECT_STREQ(ErrorString(kErrFormat), ErrorString(25));
    EXPECT_STREQ(ErrorString(96), "Unknown error.");
    EXPECT_STREQ(ErrorString(-1), "Unknown error.");
}

TEST_F(AudioEngineTest, NonBlockingOpensReportLoadingUntilTheNextUpdate)
{
    m_Files.files["a.wav"] = MakeConstantWav(0.5f, 100);
    m_Files.files["bad.wav"] = Bytes{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    Sound* good = nullptr;
    Sound* bad = nullptr;
    ASSERT_EQ(m_System->createSound("a.wav", kModeCreateSample | kModeNonBlocking, nullptr, &good), kOK);
    ASSERT_EQ(m_System->createSound("bad.wav", kModeCreateSample | kModeNonBlocking, nullptr, &bad), kOK);
    OpenState state;
    good->getOpenState(&state, nullptr, nullptr, nullptr);
    EXPECT_EQ(state, kOpenStateLoading);
    Channel channel;
    EXPECT_EQ(m_System->playSound(-1, good, true, &channel), kErrNotReady);
    EXPECT_TRUE(channel.IsNull());
    m_System->update();
    good->getOpenState(&state, nullptr, nullptr, nullptr);
    EXPECT_EQ(state, kOpenStateReady);
    bad->getOpenState(&state, nullptr, nullptr, nullptr);
    EXPECT_EQ(state, kOpenStateError);
    EXPECT_EQ(m_System->playSound(-1, good, true, &channel), kOK);
}

TEST_F(AudioEngineTest, LockGivesTwoPartsWhenTheRangeWrapsAndRefusesAnOffsetPastTheData)
{
    Sound* sound = MakeSound("l.wav", MakeWav(kFormatPCM16, 1, kRate, 100, [](int f, int) { return float(f) / 200.0f; }));
    void *p1 = nullptr, *p2 = nullptr;
    unsigned int l1 = 0, l2 = 0;
    ASSERT_EQ(sound->lock(150, 100, &p1, &p2, &l1, &l2), kOK);
    EXPECT_EQ(l1, 50u);
    EXPECT_EQ(l2, 50u);
    ASSERT_NE(p2, nullptr);
    int16_t first;
    memcpy(&first, p2, 2);
    EXPECT_EQ(first, 0); // the second part starts at the sound's start
    // Writing through the lock changes what plays.
    int16_t loud = 16384;
    memcpy(p2, &loud, 2);
    sound->unlock(p1, p2, l1, l2);
    ASSERT_EQ(sound->lock(0, 200, &p1, &p2, &l1, &l2), kOK);
    EXPECT_EQ(l1, 200u);
    EXPECT_EQ(l2, 0u);
    EXPECT_EQ(p2, nullptr);
    memcpy(&first, p1, 2);
    EXPECT_EQ(first, loud);
    EXPECT_EQ(sound->lock(200, 10, &p1, &p2, &l1, &l2), kErrInvalidParam);
    EXPECT_EQ(sound->lock(5000, 10, &p1, &p2, &l1, &l2), kErrInvalidParam);
}

// ---------------------------------------------------------------------------------------------
// Mixing

TEST_F(AudioEngineTest, PausedPlayIsSilentUntilUnpausedAndGroupVolumesAndMutesMultiply)
{
    Sound* sound = MakeSound("dc.wav", MakeConstantWav(0.5f, 20 * kBlock));
    ChannelGroup *outer = nullptr, *inner = nullptr;
    ASSERT_EQ(m_System->createChannelGroup("Outer", &outer), kOK);
    ASSERT_EQ(m_System->createChannelGroup("Inner", &inner), kOK);
    ASSERT_EQ(outer->addGroup(inner), kOK);
    ChannelGroup* parent = nullptr;
    inner->getParentGroup(&parent);
    EXPECT_EQ(parent, outer);
    int count = 0;
    m_Master->getNumGroups(&count);
    EXPECT_EQ(count, 1); // Inner moved from the master group to Outer
    EXPECT_EQ(inner->addGroup(outer), kErrInvalidParam); // no cycles
    outer->setVolume(0.5f);
    inner->setVolume(0.4f);

    Channel channel;
    ASSERT_EQ(m_System->playSound(-1, sound, true, &channel), kOK);
    ASSERT_EQ(channel.setChannelGroup(inner), kOK);
    inner->getNumChannels(&count);
    EXPECT_EQ(count, 1);
    Channel listed;
    inner->getChannel(0, &listed);
    EXPECT_EQ(listed, channel);
    Pump(1);
    EXPECT_EQ(Left(0), 0.0f);
    EXPECT_EQ(Left(kBlock - 1), 0.0f);
    unsigned int position = 1;
    channel.getPosition(&position, kTimeUnitPCM);
    EXPECT_EQ(position, 0u); // a paused channel does not move

    channel.setPaused(false);
    channel.setVolume(0.5f);
    Pump(1);
    EXPECT_FLOAT_EQ(Left(kBlock), 0.5f * 0.5f * 0.4f * 0.5f);
    EXPECT_FLOAT_EQ(Right(2 * kBlock - 1), 0.05f);

    struct Case
    {
        bool outerMute, innerMute, channelMute;
        float expected;
    };
    const Case cases[] = {{true, false, false, 0.0f}, {false, true, false, 0.0f}, {false, false, true, 0.0f},
                          {false, false, false, 0.05f}};
    for (const Case& c : cases)
    {
        outer->setMute(c.outerMute);
        inner->setMute(c.innerMute);
        channel.setMute(c.channelMute);
        m_Capture.frames.clear();
        Pump(1);
        EXPECT_FLOAT_EQ(Left(0), c.expected);
    }
    // The master group's volume applies after its units: the capture does not see it.
    m_Master->setVolume(0.0f);
    m_Capture.frames.clear();
    Pump(1);
    EXPECT_FLOAT_EQ(Left(0), 0.05f);
}

TEST_F(AudioEngineTest, ReleasedGroupHandsItsChannelsAndChildrenToTheMaster)
{
    Sound* sound = MakeSound("dc.wav", MakeConstantWav(0.5f, 20 * kBlock));
    ChannelGroup *group = nullptr, *child = nullptr;
    m_System->createChannelGroup("G", &group);
    m_System->createChannelGroup("C", &child);
    group->addGroup(child);
    group->setVolume(0.0f);
    Channel channel;
    m_System->playSound(-1, sound, false, &channel);
    channel.setChannelGroup(group);
    Pump(1);
    EXPECT_EQ(Left(0), 0.0f);
    ASSERT_EQ(group->release(), kOK);
    ChannelGroup* now = nullptr;
    channel.getChannelGroup(&now);
    EXPECT_EQ(now, m_Master);
    child->getParentGroup(&now);
    EXPECT_EQ(now, m_Master);
    m_Capture.frames.clear();
    Pump(1);
    EXPECT_FLOAT_EQ(Left(0), 0.5f);
    EXPECT_EQ(m_Master->release(), kErrInvalidParam);
}

TEST_F(AudioEngineTest, DelaysOnTheDSPClockStartAndEndAtTheExactSample)
{
    Sound* sound = MakeSound("dc.wav", MakeConstantWav(0.5f, 20 * kBlock));
    Pump(2);
    const uint64_t now = Clock();
    ASSERT_EQ(now, 2 * kBlock);
    const uint64_t start = now + kBlock + 37;
    const uint64_t end = start + 100;
    Channel channel;
    ASSERT_EQ(m_System->playSound(-1, sound, true, &channel), kOK);
    ASSERT_EQ(channel.setDelay(kDelayTypeDSPClockStart, unsigned(start >> 32), unsigned(start)), kOK);
    ASSERT_EQ(channel.setDelay(kDelayTypeDSPClockEnd, unsigned(end >> 32), unsigned(end)), kOK);
    unsigned int hi = 1, lo = 0;
    channel.getDelay(kDelayTypeDSPClockStart, &hi, &lo);
    EXPECT_EQ(uint64_t(hi) << 32 | lo, start);
    channel.setPaused(false);
    m_Capture.frames.clear();
    Pump(3);
    const size_t first = size_t(start - now);
    EXPECT_EQ(Left(first - 1), 0.0f);
    EXPECT_FLOAT_EQ(Left(first), 0.5f);
    EXPECT_FLOAT_EQ(Left(first + 99), 0.5f);
    EXPECT_EQ(Left(first + 100), 0.0f);
    bool playing = true;
    EXPECT_EQ(channel.isPlaying(&playing), kErrInvalidHandle); // ended and delivered in that update
    EXPECT_EQ(channel.setDelay(kDelayTypeEndMS, 0, 1), kErrInvalidHandle);
}

TEST_F(AudioEngineTest, PauseDelayPausesAtItsSample)
{
    Sound* sound = MakeSound("dc.wav", MakeConstantWav(0.5f, 20 * kBlock));
    Channel channel;
    m_System->playSound(-1, sound, false, &channel);
    channel.setDelay(kDelayTypeDSPClockPause, 0, 300);
    Pump(2);
    EXPECT_FLOAT_EQ(Left(299), 0.5f);
    EXPECT_EQ(Left(300), 0.0f);
    bool paused = false;
    channel.getPaused(&paused);
    EXPECT_TRUE(paused);
    unsigned int position = 0;
    channel.getPosition(&position, kTimeUnitPCM);
    EXPECT_EQ(position, 300u);
}

TEST_F(AudioEngineTest, DSPClockCountsTheFramesMixed)
{
    EXPECT_EQ(Clock(), 0u);
    m_Seconds = 0.1; // 4800 frames due: 18 whole blocks of 256
    m_System->update();
    EXPECT_EQ(Clock(), 18u * kBlock);
    EXPECT_EQ(m_Capture.frames.size(), size_t(18 * kBlock) * 2);
    m_System->update(); // nothing more is due
    EXPECT_EQ(Clock(), 18u * kBlock);
    m_Frames = Clock();
    Pump(5);
    EXPECT_EQ(Clock(), m_Frames);
    unsigned int total = 0;
    for (unsigned int length : m_Capture.lengths)
        total += length;
    EXPECT_EQ(total, Clock());
}

TEST_F(AudioEngineTest, FrequencyPitchPanAndLoopShapeTheOutput)
{
    // A ramp 0, 1, 2 ... (scaled) shows where each output frame was read.
    Sound* sound = MakeSound("ramp.wav", MakeWav(kFormatPCMFloat, 1, kRate, 1000, [](int f, int) { return float(f) / 1000.0f; }));
    Channel channel;
    m_System->playSound(-1, sound, false, &channel);
    channel.setFrequency(kRate / 2.0f); // half speed: linear interpolation between frames
    Pump(1);
    EXPECT_FLOAT_EQ(Left(1), 0.0005f);
    EXPECT_FLOAT_EQ(Left(2), 0.001f);
    channel.setFrequency(float(kRate));
    m_Master->setPitch(2.0f); // group pitch multiplies the channel's frequency
    channel.setPan(-1.0f);
    unsigned int position = 0;
    channel.getPosition(&position, kTimeUnitPCM);
    EXPECT_EQ(position, kBlock / 2);
    m_Capture.frames.clear();
    Pump(1);
    EXPECT_FLOAT_EQ(Left(1), float(kBlock / 2 + 2) / 1000.0f);
    EXPECT_EQ(Right(1), 0.0f);
    m_Master->setPitch(1.0f);
    channel.setPan(0.0f);
    // Looping wraps from the last frame to the first.
    channel.setMode(kModeLoopNormal);
    channel.setPosition(990, kTimeUnitPCM);
    m_Capture.frames.clear();
    Pump(1);
    EXPECT_FLOAT_EQ(Left(9), 0.999f);
    EXPECT_FLOAT_EQ(Left(10), 0.0f);
    // Loop points narrow the loop.
    ASSERT_EQ(sound->setLoopPoints(100, kTimeUnitPCM, 199, kTimeUnitPCM), kOK);
    EXPECT_EQ(sound->setLoopPoints(100, kTimeUnitPCM, 1000, kTimeUnitPCM), kErrInvalidParam);
    channel.setPosition(195, kTimeUnitPCM);
    m_Capture.frames.clear();
    Pump(1);
    EXPECT_FLOAT_EQ(Left(4), 0.199f);
    EXPECT_FLOAT_EQ(Left(5), 0.1f);
    EXPECT_EQ(channel.setPosition(1000, kTimeUnitPCM), kErrInvalidParam);
}

TEST_F(AudioEngineTest, ThreeDimensionalPanFollowsTheListener)
{
    Sound* sound = MakeSound("dc.wav", MakeConstantWav(0.5f, 20 * kBlock, kFormatPCMFloat), kModeCreateSample | kMode3D);
    Channel channel;
    m_System->playSound(-1, sound, false, &channel);
    Vector right{10, 0, 0};
    channel.set3DAttributes(&right, nullptr);
    Pump(1);
    EXPECT_EQ(Left(0), 0.0f); // fully to the right of a listener looking down +z
    EXPECT_FLOAT_EQ(Right(0), 0.5f);
    channel.set3DPanLevel(0.0f); // 2D again
    m_Capture.frames.clear();
    Pump(1);
    EXPECT_FLOAT_EQ(Left(0), 0.5f);
    channel.set3DPanLevel(1.0f);
    Vector backwards{0, 0, -1};
    m_System->set3DListenerAttributes(0, nullptr, nullptr, &backwards, nullptr);
    m_Capture.frames.clear();
    Pump(1);
    EXPECT_FLOAT_EQ(Left(0), 0.5f); // the listener turned round: the sound is on its left
    EXPECT_EQ(Right(0), 0.0f);
    EXPECT_EQ(channel.set3DPanLevel(2.0f), kErrInvalidParam);
}

// ---------------------------------------------------------------------------------------------
// Channels and their end

struct EndLog
{
    int ends = 0;
    void* userData = nullptr;
    Result userDataResult = -1;
};
EndLog* g_Ends = nullptr;

Result OnChannelEnd(Channel channel, ChannelCallbackType type, void*, void*)
{
    EXPECT_EQ(type, kChannelCallbackEnd);
    ++g_Ends->ends;
    g_Ends->userDataResult = channel.getUserData(&g_Ends->userData);
    channel.setUserData(nullptr);
    bool playing = true;
    channel.isPlaying(&playing);
    EXPECT_FALSE(playing);
    return kOK;
}

TEST_F(AudioEngineTest, EndCallbacksArriveOnlyInsideUpdate)
{
    EndLog log;
    g_Ends = &log;
    int tag = 0;
    Sound* shortSound = MakeSound("short.wav", MakeConstantWav(0.5f, 100));
    Sound* longSound = MakeSound("long.wav", MakeConstantWav(0.5f, 100 * kBlock));

    // Finished by itself: the mixer ran out of frames during the update's mix.
    Channel finished;
    m_System->playSound(-1, shortSound, false, &finished);
    finished.setCallback(OnChannelEnd);
    finished.setUserData(&tag);
    Pump(1);
    EXPECT_EQ(log.ends, 1);
    EXPECT_EQ(log.userDataResult, kOK);
    EXPECT_EQ(log.userData, &tag);
    EXPECT_EQ(finished.setVolume(1.0f), kErrInvalidHandle);

    // Stopped: no callback until the next update, and none twice.
    Channel stopped;
    m_System->playSound(-1, longSound, false, &stopped);
    stopped.setCallback(OnChannelEnd);
    stopped.setUserData(&tag);
    ASSERT_EQ(stopped.stop(), kOK);
    EXPECT_EQ(log.ends, 1);
    bool playing = true;
    EXPECT_EQ(stopped.isPlaying(&playing), kOK);
    EXPECT_FALSE(playing);
    EXPECT_EQ(stopped.setVolume(0.3f), kOK); // a no-op while the end is pending
    EXPECT_EQ(stopped.stop(), kOK);
    m_System->update();
    EXPECT_EQ(log.ends, 2);
    m_System->update();
    EXPECT_EQ(log.ends, 2);

    // Losing its sound ends a channel too.
    Channel orphan;
    m_System->playSound(-1, longSound, true, &orphan);
    orphan.setCallback(OnChannelEnd);
    longSound->release();
    EXPECT_EQ(log.ends, 2);
    m_System->update();
    EXPECT_EQ(log.ends, 3);
    EXPECT_EQ(orphan.getUserData(&log.userData), kErrInvalidHandle);
    g_Ends = nullptr;
}

TEST_F(AudioEngineTest, StaleHandlesAnswerInvalidHandleEvenWhenTheSlotIsReused)
{
    Sound* sound = MakeSound("dc.wav", MakeConstantWav(0.5f, 20 * kBlock));
    Channel first;
    m_System->playSound(0, sound, true, &first);
    first.stop();
    m_System->update();
    Channel second;
    ASSERT_EQ(m_System->playSound(0, sound, true, &second), kOK);
    int a = -1, b = -1;
    second.getIndex(&b);
    EXPECT_EQ(b, 0);
    EXPECT_EQ(first.getIndex(&a), kErrInvalidHandle);
    EXPECT_EQ(first.setPaused(false), kErrInvalidHandle);
    EXPECT_FALSE(first == second);
    EXPECT_EQ(Channel().stop(), kErrInvalidHandle);
}

TEST_F(AudioEngineTest, PlayingPastTheChannelLimitAnswersTen)
{
    m_System->close();
    Init(2);
    Sound* sound = MakeSound("dc.wav", MakeConstantWav(0.5f, 20 * kBlock));
    Channel a, b, c;
    ASSERT_EQ(m_System->playSound(-1, sound, true, &a), kOK);
    ASSERT_EQ(m_System->playSound(-1, sound, true, &b), kOK);
    EXPECT_EQ(m_System->playSound(-1, sound, true, &c), kErrChannelAlloc);
    EXPECT_TRUE(c.IsNull());
    // A stopped channel frees its place once its end is delivered.
    a.stop();
    EXPECT_EQ(m_System->playSound(-1, sound, true, &c), kErrChannelAlloc);
    m_System->update();
    EXPECT_EQ(m_System->playSound(-1, sound, true, &c), kOK);
}

TEST_F(AudioEngineTest, CloseEndsEverythingAndTheSystemStartsAgain)
{
    EndLog log;
    g_Ends = &log;
    Sound* sound = MakeSound("dc.wav", MakeConstantWav(0.5f, 20 * kBlock));
    Channel channel;
    m_System->playSound(-1, sound, false, &channel);
    channel.setCallback(OnChannelEnd);
    Pump(1);
    ASSERT_EQ(m_System->close(), kOK);
    EXPECT_EQ(log.ends, 1);
    EXPECT_EQ(channel.stop(), kErrInvalidHandle);
    m_Frames = 0;
    m_Seconds = 0;
    m_Capture = Capture();
    Init(8);
    EXPECT_EQ(Clock(), 0u);
    sound = MakeSound("dc.wav", MakeConstantWav(0.5f, 20 * kBlock));
    ASSERT_EQ(m_System->playSound(-1, sound, false, &channel), kOK);
    Pump(1);
    EXPECT_FLOAT_EQ(Left(0), 0.5f);
    g_Ends = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Streams

TEST_F(AudioEngineTest, OggStreamPlaysTheToneAndASecondPlayTakesItOver)
{
    m_Files.files["tone.ogg"] = MakeOggTone(kRate, kRate / 2, 1000.0f, 0.5f);
    Sound* stream = nullptr;
    ASSERT_EQ(m_System->createStream("tone.ogg", kModeLoopOff, nullptr, &stream), kOK);
    void *p1, *p2;
    unsigned int l1, l2;
    EXPECT_EQ(stream->lock(0, 4, &p1, &p2, &l1, &l2), kErrInvalidParam);
    Channel first, second;
    ASSERT_EQ(m_System->playSound(-1, stream, false, &first), kOK);
    Pump(8);
    double energy = 0.0;
    for (size_t f = 0; f < 8 * kBlock; ++f)
        energy += double(Left(f)) * Left(f);
    const double rms = std::sqrt(energy / (8 * kBlock));
    EXPECT_NEAR(rms, 0.5 / std::sqrt(2.0), 0.02);
    ASSERT_EQ(m_System->playSound(-1, stream, false, &second), kOK);
    bool playing = true;
    first.isPlaying(&playing);
    EXPECT_FALSE(playing);
    unsigned int position = 1;
    second.getPosition(&position, kTimeUnitPCM);
    EXPECT_EQ(position, 0u);
    // Played to its end, the stream's channel ends.
    Pump(kRate / 2 / kBlock + 2);
    EXPECT_EQ(second.isPlaying(&playing), kErrInvalidHandle);
}

struct UserStream
{
    std::vector<unsigned int> requests;
    std::vector<unsigned int> seeks;
    int16_t next = 0;
    void* userDataSeen = nullptr;
};

Result UserRead(Sound* sound, void* data, unsigned int bytes)
{
    void* user = nullptr;
    sound->getUserData(&user);
    auto* stream = static_cast<UserStream*>(user);
    stream->requests.push_back(bytes);
    auto* samples = static_cast<int16_t*>(data);
    for (unsigned int i = 0; i < bytes / 2; ++i)
        samples[i] = stream->next++;
    return kOK;
}

Result UserSetPosition(Sound* sound, int, unsigned int position, TimeUnit unit)
{
    void* user = nullptr;
    sound->getUserData(&user);
    auto* stream = static_cast<UserStream*>(user);
    EXPECT_EQ(unit, kTimeUnitPCM);
    stream->seeks.push_back(position);
    stream->next = int16_t(position);
    return kOK;
}

TEST_F(AudioEngineTest, UserSoundsReadThroughTheirCallbacks)
{
    UserStream user;
    CreateSoundInfo info;
    info.length = 1000 * 2; // bytes of 16-bit mono
    info.numChannels = 1;
    info.defaultFrequency = kRate;
    info.format = kFormatPCM16;
    info.decodeBufferSize = 300;
    info.pcmReadCallback = UserRead;
    info.pcmSetPosCallback = UserSetPosition;
    info.userData = &user;
    // A user sample is filled during creation, in decode-buffer chunks, with its user data set.
    Sound* sample = nullptr;
    ASSERT_EQ(m_System->createSound("script", kModeOpenUser | kModeCreateSample | kModeLoopOff, &info, &sample), kOK);
    EXPECT_EQ(user.requests, (std::vector<unsigned int>{600, 600, 600, 200}));
    void *p1, *p2;
    unsigned int l1, l2;
    ASSERT_EQ(sample->lock(1998, 2, &p1, &p2, &l1, &l2), kOK);
    EXPECT_EQ(*static_cast<int16_t*>(p1), 999);

    // A user stream reads while it plays; looping asks for the start again.
    user = UserStream();
    Sound* stream = nullptr;
    ASSERT_EQ(m_System->createSound("script", kModeOpenUser | kModeCreateStream | kModeLoopNormal, &info, &stream), kOK);
    EXPECT_TRUE(user.requests.empty());
    Channel channel;
    m_System->playSound(-1, stream, false, &channel);
    Pump(5); // 1280 frames: wraps once after 1000
    ASSERT_FALSE(user.requests.empty());
    EXPECT_EQ(user.requests[0], 600u);
    EXPECT_NEAR(Left(999), 999.0f / 32768.0f, 1e-6);
    EXPECT_NEAR(Left(1000), 0.0f, 1e-6);
    EXPECT_NEAR(Left(1001), 1.0f / 32768.0f, 1e-6);
    ASSERT_FALSE(user.seeks.empty());
    EXPECT_EQ(user.seeks.back(), 0u);

    // Without a reader a user sample starts silent, to be filled through lock.
    info.pcmReadCallback = nullptr;
    Sound* blank = nullptr;
    ASSERT_EQ(m_System->createSound("blank", kModeOpenUser | kModeCreateSample, &info, &blank), kOK);
    ASSERT_EQ(blank->lock(0, 2000, &p1, &p2, &l1, &l2), kOK);
    EXPECT_EQ(l1, 2000u);
    EXPECT_EQ(m_System->createSound("bad", kModeOpenUser | kModeCreateStream, &info, &blank), kErrInvalidParam);
}

// ---------------------------------------------------------------------------------------------
// DSP units

struct Generator
{
    std::vector<unsigned int> lengths;
    std::vector<std::pair<int, int>> channels;
    bool created = false;
    void* userDataAtCreate = nullptr;
    int released = 0;
    float parameter = 0.0f;
};

Result GeneratorCreate(DSP* dsp)
{
    void* user = nullptr;
    dsp->getUserData(&user);
    static_cast<Generator*>(user)->created = true;
    static_cast<Generator*>(user)->userDataAtCreate = user;
    return kOK;
}
Result GeneratorRelease(DSP* dsp)
{
    void* user = nullptr;
    dsp->getUserData(&user);
    static_cast<Generator*>(user)->released++;
    return kOK;
}
Result GeneratorRead(DSP* dsp, float*, float* out, unsigned int length, int inChannels, int outChannels)
{
    void* user = nullptr;
    dsp->getUserData(&user);
    auto* generator = static_cast<Generator*>(user);
    generator->lengths.push_back(length);
    generator->channels.push_back({inChannels, outChannels});
    for (unsigned int i = 0; i < length * unsigned(outChannels); ++i)
        out[i] = 0.25f;
    return kOK;
}
Result GeneratorSetParameter(DSP* dsp, int, float value)
{
    void* user = nullptr;
    dsp->getUserData(&user);
    static_cast<Generator*>(user)->parameter = value;
    return kOK;
}
Result GeneratorGetParameter(DSP* dsp, int, float* value, char* text)
{
    void* user = nullptr;
    dsp->getUserData(&user);
    *value = static_cast<Generator*>(user)->parameter;
    strcpy(text, "level");
    return kOK;
}

TEST_F(AudioEngineTest, CustomUnitsGetEqualChannelCountsAndWholeBlocks)
{
    Generator generator;
    DSPParameterDesc parameter;
    DSPDescription description;
    strcpy(description.name, "AudioSampleProviderChannel");
    description.channels = 1;
    description.create = GeneratorCreate;
    description.release = GeneratorRelease;
    description.read = GeneratorRead;
    description.setParameter = GeneratorSetParameter;
    description.getParameter = GeneratorGetParameter;
    description.numParameters = 1;
    description.paramDesc = &parameter;
    description.userData = &generator;
    DSP* unit = nullptr;
    ASSERT_EQ(m_System->createDSP(&description, &unit), kOK);
    EXPECT_TRUE(generator.created);
    EXPECT_EQ(generator.userDataAtCreate, &generator);

    Channel channel;
    ASSERT_EQ(m_System->playDSP(-1, unit, true, &channel), kOK);
    channel.setMode(kModeSoftware | kMode2D | kModeLoopNormal);
    channel.setPaused(false);
    Pump(3);
    EXPECT_EQ(generator.lengths, (std::vector<unsigned int>{kBlock, kBlock, kBlock}));
    for (auto [in, out] : generator.channels)
    {
        EXPECT_EQ(in, 1);
        EXPECT_EQ(out, 1);
    }
    EXPECT_FLOAT_EQ(Left(kBlock), 0.25f);
    EXPECT_FLOAT_EQ(Right(kBlock), 0.25f);
    // The unit on the master group is called with the mix's channel count on both sides.
    for (auto [in, out] : m_Capture.channelCounts)
    {
        EXPECT_EQ(in, 2);
        EXPECT_EQ(out, 2);
    }
    for (unsigned int length : m_Capture.lengths)
        EXPECT_EQ(length, kBlock);
    // A slower channel asks for blocks only as it needs them (two, and one more for the frame
    // after the last, which the interpolation reads); still whole blocks.
    channel.setFrequency(kRate / 2.0f);
    generator.lengths.clear();
    Pump(4);
    EXPECT_EQ(generator.lengths, (std::vector<unsigned int>{kBlock, kBlock, kBlock}));

    float value = 0;
    char text[16];
    ASSERT_EQ(unit->setParameter(0, 0.75f), kOK);
    ASSERT_EQ(unit->getParameter(0, &value, text, sizeof(text)), kOK);
    EXPECT_EQ(value, 0.75f);
    EXPECT_STREQ(text, "level");
    EXPECT_EQ(unit->setParameter(1, 0.0f), kErrInvalidParam);
    char name[32];
    unit->getInfo(name, nullptr, nullptr);
    EXPECT_STREQ(name, "AudioSampleProviderChannel");

    // Releasing the unit ends its channel and calls its release once.
    ASSERT_EQ(unit->release(), kOK);
    EXPECT_EQ(generator.released, 1);
    bool playing = true;
    channel.isPlaying(&playing);
    EXPECT_FALSE(playing);
}

TEST_F(AudioEngineTest, GroupUnitsChainNewestNearestTheOutputAndBypassOrDeactivate)
{
    // Master head <- newest <- older <- capture <- mix target.
    DSP *head = nullptr, *older = nullptr, *newest = nullptr;
    m_System->createDSPByType(kDSPTypeLowPass, &older);
    m_System->createDSPByType(kDSPTypeReverb, &newest);
    ASSERT_EQ(m_Master->addDSP(older, nullptr), kOK);
    DSPConnection* connection = nullptr;
    ASSERT_EQ(m_Master->addDSP(newest, &connection), kOK);
    m_Master->getDSPHead(&head);
    DSP* input = nullptr;
    head->getInput(0, &input, nullptr);
    EXPECT_EQ(input, newest);
    newest->getInput(0, &input, nullptr);
    EXPECT_EQ(input, older);
    older->getInput(0, &input, nullptr);
    EXPECT_EQ(input, m_CaptureDSP);
    char name[32];
    newest->getInfo(name, nullptr, nullptr);
    EXPECT_STREQ(name, "SFX Reverb");
    DSP* output = nullptr;
    connection->getOutput(&output);
    EXPECT_EQ(output, head);
    EXPECT_EQ(m_System->createDSPByType(DSPType(999), &older), kErrPlugin);

    // remove splices a unit out and reconnects its neighbours.
    ASSERT_EQ(newest->remove(), kOK);
    head->getInput(0, &input, nullptr);
    DSP* older2 = input;
    older2->getInput(0, &input, nullptr);
    EXPECT_EQ(input, m_CaptureDSP);
    int count = 0;
    newest->getNumInputs(&count);
    EXPECT_EQ(count, 0);

    // A bypassed unit passes its input; an inactive one is silent and not called.
    Sound* sound = MakeSound("dc.wav", MakeConstantWav(0.5f, 40 * kBlock));
    Channel channel;
    m_System->playSound(-1, sound, false, &channel);
    m_CaptureDSP->setBypass(true);
    Pump(1);
    EXPECT_TRUE(m_Capture.lengths.empty());
    m_CaptureDSP->setBypass(false);
    Pump(1);
    EXPECT_EQ(m_Capture.lengths.size(), 1u);
    DSP* target = nullptr;
    m_CaptureDSP->getInput(0, &target, nullptr);
    target->setActive(false);
    m_Capture.frames.clear();
    Pump(1);
    EXPECT_EQ(Left(0), 0.0f);
    target->setActive(true);
    // A connection's mix scales what passes through it.
    DSPConnection* toCapture = nullptr;
    m_CaptureDSP->getInput(0, nullptr, &toCapture);
    toCapture->setMix(0.5f);
    m_Capture.frames.clear();
    Pump(1);
    EXPECT_FLOAT_EQ(Left(0), 0.25f);
}

TEST_F(AudioEngineTest, ChannelUnitsProcessOnlyThatChannel)
{
    Generator generator;
    DSPDescription description;
    strcpy(description.name, "Filter");
    description.read = GeneratorRead; // writes 0.25 whatever comes in
    description.userData = &generator;
    DSP* filter = nullptr;
    m_System->createDSP(&description, &filter);
    Sound* sound = MakeSound("dc.wav", MakeConstantWav(0.5f, 40 * kBlock));
    Channel a, b;
    m_System->playSound(-1, sound, false, &a);
    m_System->playSound(-1, sound, false, &b);
    ASSERT_EQ(a.addDSP(filter, nullptr), kOK);
    Pump(1);
    EXPECT_FLOAT_EQ(Left(0), 0.25f + 0.5f);
    EXPECT_EQ(generator.channels.at(0), (std::pair<int, int>(2, 2)));
    // The channel's end takes the unit out of the graph; the caller still owns it.
    a.stop();
    m_System->update();
    int outputs = 1;
    filter->getNumOutputs(&outputs);
    EXPECT_EQ(outputs, 0);
    EXPECT_EQ(filter->release(), kOK);
}

TEST_F(AudioEngineTest, SystemQueriesAndNotifications)
{
    int drivers = 0;
    m_System->getNumDrivers(&drivers);
    EXPECT_EQ(drivers, 1);
    char name[64];
    Guid guid1, guid2;
    ASSERT_EQ(m_System->getDriverInfo(0, name, sizeof(name), &guid1), kOK);
    m_System->getDriverInfo(0, nullptr, 0, &guid2);
    EXPECT_EQ(memcmp(&guid1, &guid2, sizeof(Guid)), 0);
    EXPECT_NE(guid1.data1, 0u);
    int rate = 0;
    SpeakerMode mode;
    m_System->getDriverCaps(0, nullptr, &rate, &mode);
    EXPECT_EQ(mode, kSpeakerModeStereo);
    EXPECT_GT(rate, 0);
    unsigned int level = 7;
    EXPECT_EQ(Debug_GetLevel(&level), kOK);
    EXPECT_EQ(level, 0u);
    EXPECT_EQ(Debug_SetLevel(0), kErrPlugin);
    unsigned int length = 0;
    int buffers = 0;
    m_System->getDSPBufferSize(&length, &buffers);
    EXPECT_EQ(length, kBlock);
    EXPECT_EQ(m_System->setDSPBufferSize(512, 4), kErrInvalidParam); // only before init
    int outputChannels = 0, inputChannels = 0;
    m_System->getSoftwareFormat(&rate, nullptr, &outputChannels, &inputChannels, nullptr, nullptr);
    EXPECT_EQ(rate, kRate);
    EXPECT_EQ(outputChannels, 2);
    EXPECT_EQ(inputChannels, 6);
    OutputType output;
    m_System->getOutput(&output);
    EXPECT_NE(output, kOutputNoSound);

    static int notifications = 0;
    notifications = 0;
    m_System->setCallback([](System*, SystemCallbackType type, void*, void*) -> Result {
        EXPECT_EQ(type, kSystemCallbackDeviceListChanged);
        ++notifications;
        return kOK;
    });
    m_System->injectDeviceListChanged();
    EXPECT_EQ(notifications, 0);
    m_System->update();
    EXPECT_EQ(notifications, 1);

    OutputDescription recorderOutput;
    recorderOutput.name = "VivovAudioRenderer";
    unsigned int handle = 0;
    ASSERT_EQ(m_System->registerOutput(&recorderOutput, &handle), kOK);
    void* recorder = nullptr;
    ASSERT_EQ(m_System->createOutputRecorder(handle, &recorder), kOK);
    EXPECT_EQ(m_System->releaseOutputRecorder(recorder), kOK);
    EXPECT_EQ(m_System->releaseOutputRecorder(recorder), kErrInvalidHandle);
}

TEST(AudioEngineOutput, WavWriterOutputWritesWhatWasMixed)
{
    const std::string path = (std::filesystem::temp_directory_path() / "vivov_audio_output_test.wav").string();
    System* system = nullptr;
    ASSERT_EQ(System_Create(&system), kOK);
    system->setOutput(kOutputWavWriter);
    system->setSoftwareFormat(kRate, kFormatPCM16, 0, 0, 1, 16);
    system->setDSPBufferSize(kBlock, 4);
    ASSERT_EQ(system->setWavWriterPath(path.c_str()), kOK);
    double seconds = 0.0;
    system->setPumpClock(ClockOf, &seconds);
    ASSERT_EQ(system->init(4, 0, nullptr), kOK);
    // A tone written to disk plays back through the engine itself.
    Bytes wav = MakeConstantWav(0.5f, 10 * kBlock);
    FILE* file = fopen((path + ".in").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fwrite(wav.data(), 1, wav.size(), file);
    fclose(file);
    Sound* sound = nullptr;
    ASSERT_EQ(system->createSound((path + ".in").c_str(), kModeCreateSample, nullptr, &sound), kOK);
    Channel channel;
    system->playSound(-1, sound, false, &channel);
    seconds = double(4 * kBlock) / kRate;
    system->update();
    system->close();

    ASSERT_EQ(system->setOutput(kOutputPump), kOK);
    ASSERT_EQ(system->init(4, 0, nullptr), kOK);
    Sound* written = nullptr;
    ASSERT_EQ(system->createSound(path.c_str(), kModeCreateSample, nullptr, &written), kOK);
    unsigned int length = 0;
    written->getLength(&length, kTimeUnitPCM);
    EXPECT_EQ(length, 4 * kBlock);
    int channels = 0;
    written->getFormat(nullptr, nullptr, &channels, nullptr);
    EXPECT_EQ(channels, 2);
    void *p1, *p2;
    unsigned int l1, l2;
    ASSERT_EQ(written->lock(400, 4, &p1, &p2, &l1, &l2), kOK);
    int16_t frame[2];
    memcpy(frame, p1, 4);
    EXPECT_NEAR(frame[0], 16384, 2);
    EXPECT_NEAR(frame[1], 16384, 2);
    system->release();
    std::filesystem::remove(path);
    std::filesystem::remove(path + ".in");
}

TEST(AudioEngineOutput, WavWriterWithoutAPathFailsToStart)
{
    System* system = nullptr;
    ASSERT_EQ(System_Create(&system), kOK);
    system->setOutput(kOutputWavWriter);
    EXPECT_EQ(system->init(4, 0, nullptr), kErrOutputInit);
    ChannelGroup* master = reinterpret_cast<ChannelGroup*>(1);
    EXPECT_NE(system->getMasterChannelGroup(&master), kOK);
    system->setOutput(kOutputPump);
    EXPECT_EQ(system->init(4, 0, nullptr), kOK);
    system->release();
}
} // namespace

namespace
{
// The real-time outputs mix on their own thread; starting, playing and closing must neither hang
// nor need the caller's update.
TEST(AudioEngineOutput, RealTimeOutputsStartAndCloseCleanly)
{
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    for (OutputType type : {kOutputNullRealtime, kOutputSDL})
    {
        SCOPED_TRACE(int(type));
        System* system = nullptr;
        ASSERT_EQ(System_Create(&system), kOK);
        system->setOutput(type);
        Result result = system->init(8, 0, nullptr);
        if (type == kOutputSDL && result == kErrOutputInit)
        {
            system->release(); // a build or machine without SDL audio
            continue;
        }
        ASSERT_EQ(result, kOK);
        DSPDescription description;
        description.read = [](DSP*, float*, float* out, unsigned int length, int, int channels) -> Result {
            std::fill(out, out + size_t(length) * channels, 0.1f);
            return kOK;
        };
        DSP* unit = nullptr;
        ASSERT_EQ(system->createDSP(&description, &unit), kOK);
        Channel channel;
        ASSERT_EQ(system->playDSP(-1, unit, false, &channel), kOK);
        EXPECT_EQ(system->update(), kOK);
        EXPECT_EQ(unit->release(), kOK);
        EXPECT_EQ(system->close(), kOK);
        EXPECT_EQ(system->release(), kOK);
    }
}

// A real-time mixer runs read callbacks without the system lock: a callback that waits on a lock
// of its own, held by a thread that calls into the system, finishes instead of deadlocking; a unit
// released while its read runs gets its release callback only after the read returned.
struct CallbackLockProbe
{
    std::mutex gate;
    std::atomic<int> reads{0};
    std::atomic<bool> readRunning{false};
    std::atomic<bool> releasedDuringRead{false};
    std::atomic<bool> released{false};
};

TEST(AudioEngineOutput, RealTimeReadCallbacksRunWithoutTheSystemLock)
{
    static CallbackLockProbe* probe = nullptr;
    CallbackLockProbe local;
    probe = &local;
    System* system = nullptr;
    ASSERT_EQ(System_Create(&system), kOK);
    system->setOutput(kOutputNullRealtime);
    system->setDSPBufferSize(64, 2);
    ASSERT_EQ(system->init(8, 0, nullptr), kOK);
    DSPDescription description;
    description.read = [](DSP* dsp, float* in, float* out, unsigned int length, int, int channels) -> Result {
        probe->readRunning = true;
        ++probe->reads;
        {
            std::lock_guard<std::mutex> wait(probe->gate);
            void* user = nullptr;
            dsp->getUserData(&user); // calls back into the system
        }
        std::copy(in, in + size_t(length) * channels, out);
        probe->readRunning = false;
        return kOK;
    };
    description.release = [](DSP*) -> Result {
        if (probe->readRunning)
            probe->releasedDuringRead = true;
        probe->released = true;
        return kOK;
    };
    DSP* unit = nullptr;
    ASSERT_EQ(system->createDSP(&description, &unit), kOK);
    ChannelGroup* master = nullptr;
    ASSERT_EQ(system->getMasterChannelGroup(&master), kOK);

    std::unique_lock<std::mutex> held(local.gate);
    ASSERT_EQ(master->addDSP(unit, nullptr), kOK);
    while (local.reads == 0)
        std::this_thread::yield();
    // The mixer waits in the callback for the gate; these calls need the system lock.
    unsigned int hi = 0, lo = 0;
    EXPECT_EQ(system->getDSPClock(&hi, &lo), kOK);
    EXPECT_EQ(unit->setBypass(false), kOK);
    EXPECT_EQ(unit->release(), kOK);
    EXPECT_FALSE(local.released.load()); // the read still runs
    held.unlock();
    while (!local.released)
        std::this_thread::yield();
    EXPECT_FALSE(local.releasedDuringRead.load());
    EXPECT_EQ(system->close(), kOK);
    EXPECT_EQ(system->release(), kOK);
    probe = nullptr;
}
} // namespace

#include "fuzz/AudioDecodeFuzz.h"
#include "fuzz/FuzzCorpus.h"
#include "platform/audio/AudioInternal.h"

namespace
{
TEST(AudioDecodeFuzz, BrokenAndCutFilesOpenOrAreRefusedWithoutReadingPastThem)
{
    int opened = 0;
    for (const Bytes& sample : BuildAudioDecodeSamples())
        opened += AudioDecodeFuzzOneInput(sample.data(), sample.size()) ? 1 : 0;
    EXPECT_GT(opened, 0);
    // An Ogg file broken here and there, and cut short.
    const Bytes ogg = MakeOggTone(22050, 4000, 300.0f, 0.5f);
    for (size_t at = 0; at < ogg.size(); at += ogg.size() / 40)
    {
        Bytes broken = {uint8_t(at % 3)};
        broken.insert(broken.end(), ogg.begin(), ogg.end());
        broken[1 + at] ^= 0x5A;
        AudioDecodeFuzzOneInput(broken.data(), broken.size());
        Bytes cut = {uint8_t(at % 3)};
        cut.insert(cut.end(), ogg.begin(), ogg.begin() + long(at));
        AudioDecodeFuzzOneInput(cut.data(), cut.size());
    }
    Bytes whole = {2};
    whole.insert(whole.end(), ogg.begin(), ogg.end());
    EXPECT_TRUE(AudioDecodeFuzzOneInput(whole.data(), whole.size()));
    EXPECT_FALSE(AudioDecodeFuzzOneInput(nullptr, 0));
}

// The seeds: a short mix as the engine's WAV writer stores it (as sample, compressed sample and
// stream, and its PCM data as a raw sound), an Ogg tone as compressed sample and stream, and WAV
// files of the 24-bit and float formats. The first byte of each picks how the body opens it.
TEST(AudioDecodeFuzz, TheCommittedCorpusOpens)
{
    const std::string path = (std::filesystem::temp_directory_path() / "vivov_audio_seed.wav").string();
    WavWriter writer;
    ASSERT_TRUE(writer.Open(path.c_str(), 2, 22050));
    std::vector<float> frames(2 * 200);
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i] = 0.5f * std::sin(float(i / 2) * 0.1f) * (i % 2 ? -1.0f : 1.0f);
    writer.Write(frames.data(), 200);
    writer.Close();
    Bytes written;
    if (FILE* f = fopen(path.c_str(), "rb"))
    {
        for (int c; (c = fgetc(f)) != EOF;)
            written.push_back(uint8_t(c));
        fclose(f);
    }
    std::filesystem::remove(path);
    ASSERT_GT(written.size(), 44u);

    const auto seed = [](uint8_t mode, const Bytes& file) {
        Bytes s = {mode};
        s.insert(s.end(), file.begin(), file.end());
        return s;
    };
    const Bytes ogg = MakeOggTone(22050, 2000, 440.0f, 0.5f);
    // 47 opens raw 16-bit stereo PCM.
    const std::vector<Bytes> seeds = {
        seed(0, written), seed(1, written), seed(2, written), seed(47, Bytes(written.begin() + 44, written.end())),
        seed(1, ogg), seed(2, ogg),
        seed(0, MakeWav(kFormatPCM24, 2, 22050, 100, [](int f, int c) { return 0.01f * float(f - 50 * c); })),
        seed(0, MakeConstantWav(-0.25f, 100))};
    WriteFuzzCorpus("audio_decode", FuzzCorpusInputs(seeds));

    const std::vector<std::string> corpus = ReadFuzzCorpus("audio_decode");
    EXPECT_GE(corpus.size(), 8u);
    for (const std::string& s : corpus)
        EXPECT_TRUE(AudioDecodeFuzzOneInput(FuzzCorpusBytes(s), s.size())) << int(uint8_t(s[0]));
}
} // namespace

namespace
{
// A sound's own file callbacks get its create-info user data, so a caller hands its file object
// over directly instead of naming it in the file name.
struct OwnFile
{
    Bytes bytes;
    size_t position = 0;
    int opens = 0;
};

TEST_F(AudioEngineTest, ASoundsOwnFileCallbacksGetItsUserDataAndBypassTheSystemHooks)
{
    OwnFile own;
    own.bytes = MakeWav(kFormatPCM16, 1, kRate, 2 * kBlock, [](int f, int) { return float(f) / float(4 * kBlock); });
    CreateSoundInfo info;
    info.userData = &own;
    info.userOpen = [](const char*, unsigned int* size, void** handle, void* user) -> Result {
        auto* file = static_cast<OwnFile*>(user);
        ++file->opens;
        file->position = 0;
        *size = unsigned(file->bytes.size());
        *handle = file;
        return kOK;
    };
    info.userClose = [](void*, void*) -> Result { return kOK; };
    info.userRead = [](void* handle, void* buffer, unsigned int size, unsigned int* read, void*) -> Result {
        auto* file = static_cast<OwnFile*>(handle);
        size_t n = std::min<size_t>(size, file->bytes.size() - file->position);
        memcpy(buffer, file->bytes.data() + file->position, n);
        file->position += n;
        *read = unsigned(n);
        return kOK;
    };
    info.userSeek = [](void* handle, unsigned int position, void*) -> Result {
        static_cast<OwnFile*>(handle)->position = position;
        return kOK;
    };
    Sound* sound = nullptr;
    ASSERT_EQ(m_System->createSound("https://example.invalid/clip", kModeCreateStream | kModeLoopNormal, &info, &sound),
              kOK);
    EXPECT_EQ(own.opens, 1);
    EXPECT_TRUE(m_Files.names.empty());
    void* user = nullptr;
    sound->getUserData(&user);
    EXPECT_EQ(user, &own);

    // A looping sample plays backwards with a negative frequency and wraps to its end.
    Sound* sample = MakeSound("ramp.wav", own.bytes, kModeCreateSample | kModeLoopNormal);
    Channel channel;
    m_System->playSound(-1, sample, false, &channel);
    channel.setPosition(10, kTimeUnitPCM);
    channel.setFrequency(-float(kRate));
    Pump(1);
    EXPECT_FLOAT_EQ(Left(0), 10.0f / float(4 * kBlock));
    EXPECT_NEAR(Left(10), 0.0f, 1e-4);
    EXPECT_NEAR(Left(11), float(2 * kBlock - 1) / float(4 * kBlock), 1e-4); // wrapped to the end
}
} // namespace
