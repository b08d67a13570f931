#pragma once
// The audio engine layer: a software mixer with a system, channel groups, channels, sounds and a
// pull graph of DSP units. Everything is called on the main thread except the DSP read callbacks
// (mixer thread, or the caller of update() with the pump outputs) and the PCM and file callbacks of
// streams (wherever the stream is read). Callbacks into the caller's main-thread code (channel end,
// system notifications) arrive only inside System::update().
//
// Sounds, groups and units are objects the caller releases; channels are recycled by the engine, so
// a Channel is a generation-counted handle whose calls answer kErrInvalidHandle once it is stale.

#include "platform/audio/AudioTypes.h"

namespace audio
{
// Library level.
Result Memory_Initialize(MemoryAllocCallback alloc, MemoryReallocCallback realloc, MemoryFreeCallback free);
Result System_Create(System** system);
Result Debug_SetLevel(unsigned int level); // answers kErrPlugin: this build has no debug output
Result Debug_GetLevel(unsigned int* level); // answers 0

// What the automatic output (type 0) becomes; the host chooses (the pump by default, so a
// headless run repeats frame for frame). The WAV writer takes wavPath as its file.
void SetAutomaticOutput(OutputType type, const char* wavPath = nullptr);

class Channel
{
public:
    Channel() = default;
    bool IsNull() const { return m_System == nullptr; }
    explicit operator bool() const { return m_System != nullptr; }
    bool operator==(const Channel& other) const = default;

    Result stop();
    Result setPaused(bool paused);
    Result getPaused(bool* paused);
    Result setVolume(float volume);
    Result getVolume(float* volume);
    Result setFrequency(float frequency);
    Result getFrequency(float* frequency);
    Result setPan(float pan);
    Result setDelay(DelayType type, unsigned int delayHi, unsigned int delayLo);
    Result getDelay(DelayType type, unsigned int* delayHi, unsigned int* delayLo);
    Result setMute(bool mute);
    Result getMute(bool* mute);
    Result setPriority(int priority);
    Result getPriority(int* priority);
    Result setPosition(unsigned int position, TimeUnit unit);
    Result getPosition(unsigned int* position, TimeUnit unit);
    Result setReverbProperties(const ReverbChannelProperties* properties);
    Result getReverbProperties(ReverbChannelProperties* properties);
    Result setChannelGroup(ChannelGroup* group);
    Result getChannelGroup(ChannelGroup** group);
    Result setCallback(ChannelCallback callback);
    Result set3DAttributes(const Vector* position, const Vector* velocity);
    Result get3DAttributes(Vector* position, Vector* velocity);
    Result set3DMinMaxDistance(float minDistance, float maxDistance);
    Result get3DMinMaxDistance(float* minDistance, float* maxDistance);
    Result set3DConeSettings(float insideAngle, float outsideAngle, float outsideVolume);
    Result set3DConeOrientation(const Vector* orientation);
    Result set3DSpread(float angle);
    Result set3DPanLevel(float level);
    Result addDSP(DSP* dsp, DSPConnection** connection);
    Result isPlaying(bool* playing);
    Result isVirtual(bool* isVirtual);
    Result setMode(Mode mode);
    Result getMode(Mode* mode);
    Result setUserData(void* userData);
    Result getUserData(void** userData);
    Result getCurrentSound(Sound** sound);
    Result getIndex(int* index);

private:
    friend struct SystemState;
    Channel(System* system, uint32_t index, uint32_t generation)
        : m_System(system), m_Index(index), m_Generation(generation)
    {
    }
    System* m_System = nullptr;
    uint32_t m_Index = 0;
    uint32_t m_Generation = 0;
};

class ChannelGroup
{
public:
    Result release();
    Result setVolume(float volume);
    Result getVolume(float* volume);
    Result setPitch(float pitch);
    Result getPitch(float* pitch);
    Result setMute(bool mute);
    Result getMute(bool* mute);
    Result setAudibilityFactor(float factor);
    Result getAudibilityFactor(float* factor);
    Result addGroup(ChannelGroup* group);
    Result getNumGroups(int* count);
    Result getGroup(int index, ChannelGroup** group);
    Result getParentGroup(ChannelGroup** group);
    Result getDSPHead(DSP** dsp);
    Result addDSP(DSP* dsp, DSPConnection** connection);
    Result getNumChannels(int* count);
    Result getChannel(int index, Channel* channel);
    Result getName(char* name, int nameLength);
    Result getSystemObject(System** system);

protected:
    ChannelGroup() = default;
    ~ChannelGroup() = default;
};

class Sound
{
public:
    Result release();
    // Gives one or two pointers into the PCM bytes: the second part is the wrap from the start
    // when the range runs past the end. An offset past the data answers kErrInvalidParam.
    Result lock(unsigned int offset, unsigned int length, void** ptr1, void** ptr2, unsigned int* len1,
                unsigned int* len2);
    Result unlock(void* ptr1, void* ptr2, unsigned int len1, unsigned int len2);
    Result getDefaults(float* frequency, float* volume, float* pan, int* priority);
    Result setDefaults(float frequency, float volume, float pan, int priority);
    Result getSubSound(int index, Sound** subSound);
    Result getNumSubSounds(int* count);
    Result getLength(unsigned int* length, TimeUnit unit);
    Result getFormat(SoundType* type, SoundFormat* format, int* channels, int* bits);
    Result getOpenState(OpenState* state, unsigned int* percentBuffered, bool* starving, bool* diskBusy);
    Result setLoopPoints(unsigned int loopStart, TimeUnit startUnit, unsigned int loopEnd, TimeUnit endUnit);
    Result getLoopPoints(unsigned int* loopStart, TimeUnit startUnit, unsigned int* loopEnd, TimeUnit endUnit);
    Result getMode(Mode* mode);
    Result setUserData(void* userData);
    Result getUserData(void** userData);
    Result getSystemObject(System** system);

protected:
    Sound() = default;
    ~Sound() = default;
};

class DSPConnection
{
public:
    Result setMix(float volume);
    Result getMix(float* volume);
    Result getInput(DSP** input);
    Result getOutput(DSP** output);

protected:
    DSPConnection() = default;
    ~DSPConnection() = default;
};

class DSP
{
public:
    Result release();
    Result getSystemObject(System** system);
    Result addInput(DSP* input, DSPConnection** connection);
    Result disconnectFrom(DSP* target);
    Result disconnectAll(bool inputs, bool outputs);
    Result remove();
    Result getNumInputs(int* count);
    Result getNumOutputs(int* count);
    Result getInput(int index, DSP** input, DSPConnection** connection);
    Result getOutput(int index, DSP** output, DSPConnection** connection);
    Result setActive(bool active);
    Result getActive(bool* active);
    Result setBypass(bool bypass);
    Result getBypass(bool* bypass);
    Result setParameter(int index, float value);
    Result getParameter(int index, float* value, char* valueText, int valueTextLength);
    Result getNumParameters(int* count);
    Result reset();
    Result getInfo(char* name, unsigned int* version, int* channels);
    Result getType(DSPType* type);
    Result setUserData(void* userData);
    Result getUserData(void** userData);

protected:
    DSP() = default;
    ~DSP() = default;
};

class System
{
public:
    Result release();

    Result setOutput(OutputType output);
    Result getOutput(OutputType* output);
    Result getNumDrivers(int* count);
    Result getDriverInfo(int id, char* name, int nameLength, Guid* guid);
    Result getDriverCaps(int id, uint32_t* caps, int* outputRate, SpeakerMode* speakerMode);
    Result setDriver(int driver);
    Result getDriver(int* driver);
    Result setSpeakerMode(SpeakerMode mode);
    Result getSpeakerMode(SpeakerMode* mode);
    Result setSoftwareChannels(int count);
    Result getSoftwareChannels(int* count);
    Result setSoftwareFormat(int sampleRate, SoundFormat format, int numOutputChannels, int maxInputChannels,
                             int resampleMethod, int bits);
    Result getSoftwareFormat(int* sampleRate, SoundFormat* format, int* numOutputChannels,
                             int* maxInputChannels, int* resampleMethod, int* bits);
    Result setDSPBufferSize(unsigned int bufferLength, int numBuffers);
    Result getDSPBufferSize(unsigned int* bufferLength, int* numBuffers);
    Result setAdvancedSettings(const AdvancedSettings* settings);
    Result setFileSystem(FileOpenCallback open, FileCloseCallback close, FileReadCallback read,
                         FileSeekCallback seek, int blockAlign);
    Result setStreamBufferSize(unsigned int size, TimeUnit unit);
    Result setCallback(SystemCallback callback);
    Result set3DRolloffCallback(RolloffCallback callback);
    Result set3DSettings(float dopplerScale, float distanceFactor, float rolloffScale);
    Result set3DListenerAttributes(int listener, const Vector* position, const Vector* velocity,
                                   const Vector* forward, const Vector* up);
    Result get3DListenerAttributes(int listener, Vector* position, Vector* velocity, Vector* forward, Vector* up);

    // Starts the output with room for maxChannels channels at once (playing past that answers
    // kErrChannelAlloc). extraDriverData is the platform's session data; it is kept, not used.
    Result init(int maxChannels, uint32_t flags, void* extraDriverData);
    // Mixes what the pump outputs owe, then delivers the callbacks due (channel ends, system
    // notifications, opens that finished).
    Result update();
    // Stops everything and the output; the system can be set up and started again.
    Result close();
    Result getVersion(unsigned int* version);
    // Frames mixed since init, as two 32-bit words.
    Result getDSPClock(unsigned int* hi, unsigned int* lo);
    Result getMasterChannelGroup(ChannelGroup** group);
    Result getChannelsPlaying(int* count);

    Result createChannelGroup(const char* name, ChannelGroup** group);
    Result createSound(const char* name, Mode mode, CreateSoundInfo* info, Sound** sound);
    Result createStream(const char* name, Mode mode, CreateSoundInfo* info, Sound** sound);
    Result createDSP(const DSPDescription* description, DSP** dsp);
    Result createDSPByType(DSPType type, DSP** dsp);
    // channelIndex -1 takes a free channel.
    Result playSound(int channelIndex, Sound* sound, bool paused, Channel* channel);
    Result playDSP(int channelIndex, DSP* dsp, bool paused, Channel* channel);

    Result registerOutput(const OutputDescription* description, unsigned int* handle);
    Result createOutputRecorder(unsigned int handle, void** recorder);
    Result releaseOutputRecorder(void* recorder);

    Result setUserData(void* userData);
    Result getUserData(void** userData);

    // Host and test hooks.
    // The pump outputs' clock: seconds since init, read by update() to know how many frames are due.
    Result setPumpClock(double (*seconds)(void* context), void* context);
    // The file the WAV writer output writes (set before init).
    Result setWavWriterPath(const char* path);
    // Queues a device-list change for the next update(), as the platform would report one.
    Result injectDeviceListChanged();

protected:
    System() = default;
    ~System() = default;
};
} // namespace audio
