#pragma once
// Values, records and callback shapes of the audio engine layer. The front end branches on these
// exact numbers (result codes, mode bits, formats, delay types), so they are fixed here once.

#include <cstdint>

namespace audio
{
class System;
class Sound;
class Channel;
class ChannelGroup;
class DSP;
class DSPConnection;

// Every operation answers one of these; 0 is success.
using Result = int;
enum : Result
{
    kOK = 0,
    kErrChannelAlloc = 10,     // no free channel (virtual-voice limit)
    kErrFileBad = 19,          // file unreadable or corrupt
    kErrFileCouldNotSeek = 20,
    kErrFileEOF = 22,          // end of file or short read
    kErrFileNotFound = 23,
    kErrFormat = 25,           // unsupported format
    kErrTimeout = 30,
    kErrInvalidHandle = 33,    // stale or missing handle
    kErrInvalidFloat = 35,
    kErrDSPMissing = 36,       // a DSP callback found no state
    kErrInvalidParam = 37,
    kErrMemory = 43,
    kErrNotReady = 54,         // stream not ready; try again later
    kErrOutputInit = 60,       // the output could not start
    kErrPlugin = 80,           // unsupported operation or failing plug-in
};

// The engine's text for a result: codes 0-95 have one, any other reads "Unknown error.".
// Parenthesised so that a function-like ErrorString macro of an including file leaves it alone.
const char* (ErrorString)(Result result);

// Sound and channel mode bits.
using Mode = uint32_t;
enum : Mode
{
    kModeLoopOff = 0x1,
    kModeLoopNormal = 0x2,
    kMode2D = 0x8,
    kMode3D = 0x10,
    kModeHardware = 0x20, // treated as software
    kModeSoftware = 0x40,
    kModeCreateStream = 0x80,
    kModeCreateSample = 0x100,
    kModeCreateCompressedSample = 0x200,
    kModeOpenUser = 0x400,
    kModeOpenRaw = 0x1000,
    kModeAccurateTime = 0x4000,
    kModeMpegSearch = 0x8000,
    kModeNonBlocking = 0x10000,
    kModeIgnoreTags = 0x2000000,
};

// Outputs. 2 is the engine's no-sound output; ours keep other numbers so that a headless start is
// not mistaken for an emulated output.
enum OutputType : int
{
    kOutputAutoDetect = 0,
    kOutputNoSound = 2,
    kOutputPump = 100,         // update() mixes the frames due by the clock source, on the caller
    kOutputWavWriter = 101,    // the pump plus a WAV file of everything mixed
    kOutputNullRealtime = 102, // a thread mixes in real time into nothing
    kOutputSDL = 103,          // the desktop's sound device
};

enum SpeakerMode : int
{
    kSpeakerModeRaw = 0,
    kSpeakerModeMono = 1,
    kSpeakerModeStereo = 2,
    kSpeakerModeQuad = 3,
    kSpeakerModeSurround = 4,
    kSpeakerMode5Point1 = 5,
    kSpeakerMode7Point1 = 6,
    kSpeakerModeMatrix = 7,
};

enum SoundFormat : int
{
    kFormatNone = 0,
    kFormatPCM8 = 1, // signed
    kFormatPCM16 = 2,
    kFormatPCM24 = 3,
    kFormatPCM32 = 4,
    kFormatPCMFloat = 5,
    kFormatCompressed = 12, // a compressed sample: decoded inside, never lockable as PCM
};

enum SoundType : int
{
    kSoundTypeUnknown = 0,
    kSoundTypeBlocking = 8, // the hint given for blocking opens
    kSoundTypeMPEG = 13,
    kSoundTypeOggVorbis = 14,
    kSoundTypeRaw = 16,
    kSoundTypeUser = 19,
    kSoundTypeWAV = 20,
};

enum TimeUnit : uint32_t
{
    kTimeUnitMS = 1,
    kTimeUnitPCM = 2,
    kTimeUnitPCMBytes = 4,
};

enum DelayType : int
{
    kDelayTypeEndMS = 0, // never pushed by the front end; answered 37
    kDelayTypeDSPClockStart = 1,
    kDelayTypeDSPClockEnd = 2,
    kDelayTypeDSPClockPause = 3,
    kDelayTypeMax = 4,
};

enum OpenState : int
{
    kOpenStateReady = 0,
    kOpenStateLoading = 1,
    kOpenStateError = 2,
};

enum ChannelCallbackType : int
{
    kChannelCallbackEnd = 0,
};

enum SystemCallbackType : int
{
    kSystemCallbackDeviceListChanged = 0,
    kSystemCallbackMemoryAllocationFailed = 1,
    kSystemCallbackBadDSPConnection = 3,
    kSystemCallbackBadDSPLevel = 4,
    kSystemCallbackThreadCreated = 7,
};

// Built-in unit types for createDSPByType. Every one is a pass-through unit with its own name and
// stored parameters: the effect algorithms are not part of this layer.
enum DSPType : int
{
    kDSPTypeUnknown = 0,
    kDSPTypeMixer = 1,
    kDSPTypeOscillator = 2,
    kDSPTypeLowPass = 3,
    kDSPTypeItLowPass = 4,
    kDSPTypeHighPass = 5,
    kDSPTypeEcho = 6,
    kDSPTypeFlange = 7,
    kDSPTypeDistortion = 8,
    kDSPTypeNormalize = 9,
    kDSPTypeParamEq = 10,
    kDSPTypePitchShift = 11,
    kDSPTypeChorus = 12,
    kDSPTypeReverb = 13, // named "SFX Reverb"
    kDSPTypeCount,
};

enum DriverCaps : uint32_t
{
    kCapsNone = 0,
    kCapsOutputMultichannel = 0x8,
};

struct Vector
{
    float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct Guid
{
    uint32_t data1 = 0;
    uint16_t data2 = 0, data3 = 0;
    uint8_t data4[8] = {};
};

// The per-channel reverb send record; stored and answered back, not processed.
struct ReverbChannelProperties
{
    int direct = 0;
    int room = 0;
    uint32_t flags = 0;
    DSP* connectionPoint = nullptr;
};

// Accepted and ignored; the front end fills its size and the two thread stack sizes.
struct AdvancedSettings
{
    int size = 128;
    uint32_t streamThreadStackSize = 0;
    uint32_t mixerThreadStackSize = 0;
};

using PCMReadCallback = Result (*)(Sound* sound, void* data, unsigned int dataLength);
using PCMSetPosCallback = Result (*)(Sound* sound, int subSound, unsigned int position, TimeUnit unit);
// File callbacks. userData is the create-info record's user data (null for the system hooks of a
// sound created without one), so a caller can pass its file object without naming it in text.
using FileOpenCallback = Result (*)(const char* name, unsigned int* fileSize, void** handle, void* userData);
using FileCloseCallback = Result (*)(void* handle, void* userData);
using FileReadCallback = Result (*)(void* handle, void* buffer, unsigned int sizeBytes, unsigned int* bytesRead,
                                    void* userData);
using FileSeekCallback = Result (*)(void* handle, unsigned int position, void* userData);
using ChannelCallback = Result (*)(Channel channel, ChannelCallbackType type, void* data1, void* data2);
using SystemCallback = Result (*)(System* system, SystemCallbackType type, void* data1, void* data2);
using RolloffCallback = float (*)(Channel channel, float distance);
// Memory hooks: type is the engine's kind of memory (1 and 2 stream, 4 sample, 8 extra DSP).
using MemoryAllocCallback = void* (*)(unsigned int size, uint32_t type);
using MemoryReallocCallback = void* (*)(void* ptr, unsigned int size, uint32_t type);
using MemoryFreeCallback = void (*)(void* ptr, uint32_t type);

constexpr int kCreateSoundInfoSize = 216;

// What createSound needs beyond the name and mode. The user data is the sound's user data before
// any callback runs.
struct CreateSoundInfo
{
    int size = kCreateSoundInfoSize;
    unsigned int length = 0;     // bytes to read from the file (0: to its end); user sounds: PCM bytes
    unsigned int fileOffset = 0; // where the sound starts in its file
    int numChannels = 0;         // user and raw sounds
    int defaultFrequency = 0;    // user and raw sounds
    SoundFormat format = kFormatNone;
    unsigned int decodeBufferSize = 0; // frames per PCM read of a user stream
    SoundType suggestedSoundType = kSoundTypeUnknown;
    PCMReadCallback pcmReadCallback = nullptr;
    PCMSetPosCallback pcmSetPosCallback = nullptr;
    FileOpenCallback userOpen = nullptr;
    FileCloseCallback userClose = nullptr;
    FileReadCallback userRead = nullptr;
    FileSeekCallback userSeek = nullptr;
    void* userData = nullptr;
};

using DSPCreateCallback = Result (*)(DSP* dsp);
using DSPReleaseCallback = Result (*)(DSP* dsp);
using DSPResetCallback = Result (*)(DSP* dsp);
// Input and output hold length frames of inChannels and outChannels floats; the two counts are
// always equal.
using DSPReadCallback = Result (*)(DSP* dsp, float* inBuffer, float* outBuffer, unsigned int length,
                                   int inChannels, int outChannels);
using DSPSetPositionCallback = Result (*)(DSP* dsp, unsigned int position);
using DSPSetParamCallback = Result (*)(DSP* dsp, int index, float value);
using DSPGetParamCallback = Result (*)(DSP* dsp, int index, float* value, char* valueText);

struct DSPParameterDesc
{
    float min = 0.0f;
    float max = 1.0f;
    float defaultValue = 0.0f;
    char name[16] = {};
    char label[16] = {};
    const char* description = nullptr;
};

struct DSPDescription
{
    char name[32] = {};
    unsigned int version = 0;
    int channels = 0; // 0: any (the unit runs at the mix's channel count)
    DSPCreateCallback create = nullptr;
    DSPReleaseCallback release = nullptr;
    DSPResetCallback reset = nullptr;
    DSPReadCallback read = nullptr;
    DSPSetPositionCallback setPosition = nullptr;
    int numParameters = 0;
    DSPParameterDesc* paramDesc = nullptr;
    DSPSetParamCallback setParameter = nullptr;
    DSPGetParamCallback getParameter = nullptr;
    void* userData = nullptr; // the new unit's user data, already set when create runs
};

// A registered output plug-in. Registration and one recorder instance are kept; nothing records.
struct OutputDescription
{
    const char* name = nullptr;
    unsigned int version = 0;
    void* userData = nullptr;
};

constexpr unsigned int kVersion = 0x00044400;
constexpr int kMaxChannelsPerSound = 8;
} // namespace audio
