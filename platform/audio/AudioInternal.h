#pragma once
// The engine's own records behind the public classes. Only the layer's sources include this.

#include "platform/audio/AudioEngine.h"

#include <array>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace audio
{
struct SystemState;

// One file read through the sound's file callbacks, the system's hooks or the C library, seen as
// the window [offset, offset + length) of the file.
class FileSource
{
public:
    ~FileSource();
    Result Open(SystemState& system, const char* name, const CreateSoundInfo* info);
    Result Read(void* buffer, unsigned int size, unsigned int* bytesRead);
    Result Seek(uint64_t position); // inside the window
    uint64_t Tell() const { return m_Position; }
    uint64_t Size() const { return m_Length; }

private:
    void Close();
    FileOpenCallback m_Open = nullptr;
    FileCloseCallback m_Close = nullptr;
    FileReadCallback m_Read = nullptr;
    FileSeekCallback m_Seek = nullptr;
    void* m_UserData = nullptr;
    void* m_Handle = nullptr;
    FILE* m_File = nullptr;
    uint64_t m_Offset = 0;
    uint64_t m_Length = 0;
    uint64_t m_Position = 0;
};

// Turns a file into float frames.
class Decoder
{
public:
    virtual ~Decoder() = default;
    // Frames written (0 at the end), or a negative result code on failure.
    virtual int Read(float* out, int frames) = 0;
    virtual Result SeekFrame(uint64_t frame) = 0;

    SoundType type = kSoundTypeUnknown;
    SoundFormat format = kFormatNone; // the source's PCM format
    int channels = 0;
    int rate = 0;
    uint64_t frames = 0; // 0 when unknown
};

// WAV (PCM 8/16/24 and float), raw PCM (format, channels and rate given) and Ogg Vorbis.
Result OpenDecoder(std::unique_ptr<FileSource> file, Mode mode, const CreateSoundInfo* info,
                   std::unique_ptr<Decoder>* decoder);
// Samples: every frame as PCM bytes in the decoder's format (WAV and raw keep the file's bytes).
Result ReadAllPCM(Decoder& decoder, std::vector<uint8_t>* data);
int BytesPerSample(SoundFormat format);
float SampleToFloat(const uint8_t* p, SoundFormat format);
void FloatToSample(float value, uint8_t* p, SoundFormat format);

struct SoundState;

struct DSPNode;
struct ConnectionState final : DSPConnection
{
    DSPNode* input = nullptr;
    DSPNode* output = nullptr;
    float mix = 1.0f;
    bool dead = false; // disconnected while a block was being mixed (kept until the block ends)
};

enum class NodeKind
{
    kOutput,       // the root that the output reads
    kGroupHead,    // a group's output point: applies the group's volume and mute
    kGroupTarget,  // where a group's channels and child groups mix
    kChannelHead,  // a channel's output point into its group
    kChannelSource,
    kCustom,
    kBuiltin,
};

struct DSPNode final : DSP
{
    SystemState* system = nullptr;
    NodeKind kind = NodeKind::kCustom;
    DSPType builtinType = kDSPTypeUnknown;
    DSPDescription description;
    std::vector<float> parameters;
    void* userData = nullptr;
    bool active = true;
    bool bypass = false;
    bool released = false;
    // Set while the mixer runs the unit's read without the system lock; a release meanwhile is
    // finished (release callback) once the read has returned.
    bool inCallback = false;
    bool releasePending = false;
    std::vector<ConnectionState*> inputs;
    std::vector<ConnectionState*> outputs;
    // Owner links of the internal kinds.
    struct GroupState* group = nullptr;
    uint32_t channelIndex = 0;
    // Mixing.
    uint64_t processedTick = ~uint64_t(0);
    int outChannels = 2;
    std::vector<float> out;
    std::vector<float> scratch;
    int playingChannels = 0; // channels playing this unit through playDSP
};

struct GroupState final : ChannelGroup
{
    SystemState* system = nullptr;
    std::string name;
    float volume = 1.0f;
    float pitch = 1.0f;
    bool mute = false;
    float audibility = 1.0f;
    GroupState* parent = nullptr;
    std::vector<GroupState*> children;
    DSPNode* head = nullptr;
    DSPNode* target = nullptr;
};

struct SoundState final : Sound
{
    SystemState* system = nullptr;
    std::string name;
    Mode mode = 0;
    SoundType type = kSoundTypeUnknown;
    SoundFormat format = kFormatNone;  // what lock works on (the stored bytes)
    SoundFormat reportedFormat = kFormatNone;
    int channels = 0;
    float frequency = 0.0f;
    float defaultVolume = 1.0f;
    float defaultPan = 0.0f;
    int defaultPriority = 128;
    uint64_t lengthFrames = 0; // UINT32_MAX-based "endless" user streams use kEndless
    bool endless = false;
    std::vector<uint8_t> data; // samples: the PCM bytes
    bool isStream = false;
    std::unique_ptr<Decoder> decoder; // file streams
    // User streams.
    PCMReadCallback pcmRead = nullptr;
    PCMSetPosCallback pcmSetPos = nullptr;
    unsigned int decodeFrames = 4096;
    // Stream reading cache: frames [cacheStart, cacheStart + cacheFrames) as floats.
    std::vector<float> cache;
    uint64_t cacheStart = 0;
    uint64_t cacheFrames = 0;
    uint64_t decodeCursor = 0; // the next frame the decoder gives
    bool decoderAtEnd = false;
    std::vector<uint8_t> userChunk;
    uint64_t loopStart = 0;
    uint64_t loopEnd = 0; // inclusive
    void* userData = nullptr;
    OpenState openState = kOpenStateReady;
    OpenState pendingOpenState = kOpenStateReady; // non-blocking opens become visible at update()
    bool openPending = false;
    std::vector<uint8_t> lockScratch;
};

struct ChannelSlot
{
    uint32_t generation = 1;
    enum State
    {
        kFree,
        kPlaying,
        kEnding, // stopped or finished; its end callback waits for update()
    } state = kFree;
    SoundState* sound = nullptr;
    DSPNode* playedDSP = nullptr;
    GroupState* group = nullptr;
    DSPNode* head = nullptr;   // connected into the group's target
    DSPNode* source = nullptr; // the bottom of the channel's chain
    bool paused = false;
    float volume = 1.0f;
    float frequency = 44100.0f;
    float pan = 0.0f;
    bool mute = false;
    int priority = 128;
    Mode mode = 0;
    bool loop = false;
    bool is3D = false;
    double position = 0.0; // in source frames
    uint64_t delay[kDelayTypeMax] = {};
    bool delaySet[kDelayTypeMax] = {};
    ReverbChannelProperties reverb;
    ChannelCallback callback = nullptr;
    void* userData = nullptr;
    Vector position3D, velocity3D, coneOrientation;
    float minDistance = 1.0f, maxDistance = 10000.0f;
    float coneInside = 360.0f, coneOutside = 360.0f, coneOutsideVolume = 1.0f;
    float spread = 0.0f;
    float panLevel = 1.0f;
    // playDSP channels: frames the unit generated and not yet consumed.
    std::vector<float> generated;
    uint64_t generatedStart = 0;
    uint64_t generatedFrames = 0;
};

struct PendingCallback
{
    uint32_t index;
    uint32_t generation;
};

class Output;

struct SystemState final : System
{
    SystemState();
    ~SystemState();

    // Held by every call and by the mixer; real-time outputs wait for it only briefly.
    std::recursive_timed_mutex lock;
    bool initialized = false;
    OutputType outputType = kOutputAutoDetect;
    OutputType activeOutput = kOutputAutoDetect;
    int driver = 0;
    SpeakerMode speakerMode = kSpeakerModeStereo;
    int softwareChannels = 64;
    int sampleRate = 48000;
    SoundFormat softwareFormat = kFormatPCM16;
    int maxInputChannels = 6;
    int resampleMethod = 1;
    unsigned int bufferLength = 1024;
    int numBuffers = 4;
    unsigned int streamBufferSize = 16384;
    FileOpenCallback fileOpen = nullptr;
    FileCloseCallback fileClose = nullptr;
    FileReadCallback fileRead = nullptr;
    FileSeekCallback fileSeek = nullptr;
    SystemCallback systemCallback = nullptr;
    RolloffCallback rolloffCallback = nullptr;
    float dopplerScale = 1.0f, distanceFactor = 1.0f, rolloffScale = 1.0f;
    Vector listenerPosition, listenerVelocity, listenerForward{0, 0, 1}, listenerUp{0, 1, 0};
    void* userData = nullptr;
    void* extraDriverData = nullptr;
    double (*pumpClock)(void*) = nullptr;
    void* pumpClockContext = nullptr;
    std::string wavPath;

    uint64_t dspClock = 0;
    uint64_t tick = 0;
    std::vector<ChannelSlot> channels;
    std::vector<PendingCallback> pendingEnds;
    std::vector<std::array<void*, 3>> pendingNotifications;
    std::vector<std::unique_ptr<SoundState>> sounds;
    std::vector<std::unique_ptr<GroupState>> groups;
    std::vector<std::unique_ptr<DSPNode>> nodes;
    std::vector<std::unique_ptr<ConnectionState>> connections;
    GroupState* master = nullptr;
    DSPNode* root = nullptr;
    std::vector<OutputDescription> registeredOutputs;
    std::vector<std::unique_ptr<int>> recorders;
    std::unique_ptr<Output> output;
    std::vector<float> mixBuffer;
    std::vector<uint32_t> finishedInBlock;
    // While a block is mixed, objects destroyed by other calls are kept here until it ends: a
    // real-time mixer lets go of the lock around read callbacks, and what it walks must stay valid.
    bool mixing = false;
    bool unlockAroundCallbacks = false;
    std::vector<std::unique_ptr<DSPNode>> retiredNodes;
    std::vector<std::unique_ptr<ConnectionState>> retiredConnections;
    std::vector<std::unique_ptr<GroupState>> retiredGroups;
    std::vector<std::unique_ptr<SoundState>> retiredSounds;
    // Runs a unit's read callback; a real-time mixer (lock held exactly once) runs it without the
    // lock, so that a callback waiting on its own locks can never deadlock with a caller of the
    // system that holds them.
    Result RunReadCallback(DSPNode* node, float* in, float* out, unsigned int frames, int inChannels, int outChannels);
    void FreeRetired();

    // Graph.
    DSPNode* NewNode(NodeKind kind);
    void DestroyNode(DSPNode* node);
    ConnectionState* Connect(DSPNode* input, DSPNode* output, float mix = 1.0f);
    void Disconnect(ConnectionState* connection);
    void SpliceOut(DSPNode* node);
    void InsertBelow(DSPNode* head, DSPNode* unit, ConnectionState** made);
    const float* Process(DSPNode* node, unsigned int frames, int* channels);
    bool Owns(const DSP* dsp) const;
    bool OwnsGroup(const ChannelGroup* group) const;
    bool OwnsSound(const Sound* sound) const;

    // Groups.
    GroupState* NewGroup(const char* name);
    void DestroyGroup(GroupState* group);
    void Reparent(GroupState* group, GroupState* parent);
    float EffectivePitch(const GroupState* group) const;

    // Channels.
    ChannelSlot* Resolve(const Channel& channel, bool allowEnding = false);
    Channel HandleOf(uint32_t index) { return Channel(this, index, channels[index].generation); }
    Result StartChannel(int index, SoundState* sound, DSPNode* dsp, bool paused, Channel* out);
    void EndChannel(uint32_t index); // stop now; the end callback waits for update()
    void FreeChannel(uint32_t index);
    void SetChannelGroup(uint32_t index, GroupState* group);
    void RenderChannel(uint32_t index, float* out, unsigned int frames);
    bool ReadFrame(ChannelSlot& slot, uint64_t frame, float* frameOut);
    void StopChannelsOf(SoundState* sound);

    // Sounds.
    Result CreateSoundInternal(const char* name, Mode mode, CreateSoundInfo* info, Sound** sound);
    void DestroySound(SoundState* sound);
    bool FillStreamCache(SoundState& sound, uint64_t frame);
    void SeekStream(SoundState& sound, uint64_t frame);

    // Mixing.
    // One DSP block of stereo frames. lockHeldOnce: the caller holds the lock exactly once (the
    // real-time outputs), so read callbacks may run without it.
    void MixBlock(float* out, bool lockHeldOnce = false);
    void StopAll();
    Result StartOutput();
    void StopOutput();
    void DeliverCallbacks();
};

inline SystemState* StateOf(System* system) { return static_cast<SystemState*>(system); }

// The outputs other than the pumps, which live in the system itself.
class Output
{
public:
    virtual ~Output() = default;
    virtual bool IsPump() const = 0;
    // Pump outputs: gets the mixed block.
    virtual void Write(const float* /*stereo*/, unsigned int /*frames*/) {}
};
OutputType AutomaticOutputType();
const std::string& AutomaticWavPath();
std::unique_ptr<Output> CreateOutput(SystemState& system, OutputType type, Result* result);

// Writes a 16-bit WAV file of stereo or mono frames; the header is mended on Close.
class WavWriter
{
public:
    ~WavWriter();
    bool Open(const char* path, int channels, int rate);
    void Write(const float* frames, unsigned int count);
    void Close();

private:
    FILE* m_File = nullptr;
    int m_Channels = 2;
    int m_Rate = 48000;
    uint64_t m_DataBytes = 0;
};
} // namespace audio
