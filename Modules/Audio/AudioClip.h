#pragma once
// Audio clips and the sound manager. A clip read from an asset file names a byte range of a resource
// file; the sound manager opens one engine sound per range (clips over the same range share it) and
// hands out channels. A clip made at run time by a script has its samples in memory.

#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "Modules/Audio/SoundChannel.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/File/AsyncReadManager.h"
#include "platform/audio/AudioEngine.h"

class SampleClip;
class SoundManager;

// One engine sound. Loaded sounds over the same resource range are shared by every clip that asks;
// a sound that carries one channel at a time (a stream) is never shared and is cloned for a
// second channel. The last handle hands the record to the manager, which releases the engine
// sound in its per-frame pass, never while the engine is still opening it.
struct SoundInstance
{
    enum LoadState
    {
        kLoading = 1,
        kLoaded = 3,
        kFailed = 4,
    };
    enum Flags : uint32_t
    {
        kOneChannel = 1u << 0,
    };
    audio::Sound* sound = nullptr;
    std::tuple<core::string, uint64_t, uint64_t, uint32_t> key;
    bool keyed = false;
    LoadState loadState = kLoaded;
    uint32_t flags = 0;
    // The clip the sound was opened for (null when adopted); unloading that clip disposes it.
    const SampleClip* clip = nullptr;
    // Channels asked for while the sound opened in the background, started when it is loaded.
    std::vector<SoundChannel> deferred;
    // Every channel playing or waiting on this sound (each keeps the sound alive).
    std::vector<SoundChannel> channels;
    // Instances opened from one first instance to give a one-channel sound more channels; a lone
    // instance points to itself.
    SoundInstance* cloneNext = this;
    SoundInstance* clonePrev = this;
    SoundManager* manager = nullptr;
    // The record's own weak reference, from which sharing hands out more handles.
    std::weak_ptr<SoundInstance> self;
    bool disposed = false;     // handed to the manager: the engine sound goes in the next pass
    bool orphaned = false;     // no handle is left: the pass frees the record too
    bool inDisposedList = false;
};
typedef std::shared_ptr<SoundInstance> SoundHandle;

class SoundManager
{
public:
    explicit SoundManager(audio::System* system) : m_System(system) {}
    ~SoundManager();

    // The shared sound over [offset, offset + size) of the file; a new one is opened when no loaded
    // one matches (sounds still opening and one-channel sounds are never shared).
    SoundHandle OpenSharedSound(const core::string& path, uint64_t offset, uint64_t size, audio::Mode mode,
                                audio::Result* result, uint32_t flags = 0, const SampleClip* clip = nullptr);
    // A sound of the caller's own (user PCM sounds), never shared.
    SoundHandle AdoptSound(audio::Sound* sound, const SampleClip* clip = nullptr);
    // A channel over the sound, paused, with its instance attached; null when the engine refuses
    // (the refused instance is destroyed, so nothing leaks). A sound still opening in the
    // background, or a stream the engine is not ready to play, gives a channel that starts once
    // the sound is ready. A one-channel sound that already has a channel is cloned, and `sound`
    // then refers to the clone.
    SoundChannelInstance* CreateChannel(SoundHandle& sound, audio::Result* result);
    // Stops the instance's channels and hands it to the disposed list; handles keep the record but
    // read no engine sound once the next pass has run.
    void Dispose(SoundInstance& instance);
    // Queues the instance for release by the per-frame pass (once it is no longer opening).
    void DisposeSound(SoundInstance& instance);
    // Runs the per-frame pass until every disposed sound is released (waits for background opens).
    void FlushDisposedSounds();
    // Disposes every instance opened for the clip, then flushes.
    void UnloadClip(const SampleClip* clip);
    // Loaded shared instances (tests).
    size_t GetSharedCount();
    size_t GetLoadingCount() const { return m_Loading.size(); }
    size_t GetDisposedCount() const { return m_Disposed.size(); }
    // Members of the instance's clone ring, itself included.
    static size_t GetCloneCount(const SoundInstance& instance);
    // Called by the audio module after the manager's update: sounds that finished opening start
    // their deferred channels; failed ones are disposed; disposed ones no longer opening are
    // released.
    void Update();

private:
    SoundHandle MakeInstance(audio::Sound* sound, const SampleClip* clip);
    SoundHandle OpenSound(const std::tuple<core::string, uint64_t, uint64_t, uint32_t>& key, uint32_t flags,
                          const SampleClip* clip, audio::Result* result);
    void StartDeferred(SoundInstance& instance);
    void ReleaseInstance(SoundInstance& instance);
    audio::System* m_System;
    std::vector<SoundHandle> m_Loading;
    // Loaded instances in the order they became loaded (the sharing search order), and every live
    // record this manager made.
    std::vector<SoundInstance*> m_Loaded;
    std::vector<SoundInstance*> m_Live;
    std::vector<SoundInstance*> m_Disposed;
};

class SampleClip : public NamedObject
{
    DECLARE_NATIVE_CLASS(SampleClip, NamedObject, SampleClip)
public:
    explicit SampleClip(MemLabelId label) : NamedObject(label) {}
    ~SampleClip() override = default;

    int32_t m_Frequency = 0;
    int32_t m_Channels = 0;
    int32_t m_BitsPerSample = 0;
    bool m_IsTrackerFormat = false;
    bool m_Ambisonic = false;
    float m_Length = 0.0f;
    int32_t m_LoadType = 0; // 0 decoded at load, 1 compressed in memory, 2 streamed
    SoundHandle m_Sound;
    int32_t m_SubsoundIndex = 0;
    bool m_PreloadAudioData = true;
    bool m_LoadInBackground = false;
    bool m_Legacy3D = false;
    StreamedResource m_Resource;
    int32_t m_CompressionFormat = 0;
};

class AudioClip : public SampleClip
{
    DECLARE_NATIVE_CLASS(AudioClip, SampleClip, AudioClip)
public:
    // The codes of our data: 0 PCM in a WAV container, 1 Ogg Vorbis.
    enum CompressionFormat : int32_t
    {
        kCompressionPCM = 0,
        kCompressionVorbis = 1,
    };

    explicit AudioClip(MemLabelId label);
    ~AudioClip() override;

    void AwakeAfterLoad(int32_t mode) override;
    void CleanupBeforeDestroy() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Opens the engine sound (nothing when it is open or there is no engine); false on failure.
    bool LoadSound();
    void UnloadSound();
    // Reopens after an engine restart.
    void ReloadSound();
    bool IsLoaded() const { return m_Sound && m_Sound->sound != nullptr; }
    audio::Sound* GetEngineSound() const { return m_Sound ? m_Sound->sound : nullptr; }

    // A paused channel of this clip, started delaySamples output frames after the current DSP clock
    // when delaySamples > 0; null when the clip has no sound or the engine refuses.
    SoundChannelInstance* CreateChannel(AudioSource* source, uint64_t delaySamples = 0);

    // Sample frames of the sound (0 without one).
    uint32_t GetSampleCount() const;
    int GetChannelCount() const { return m_Channels; }
    int GetFrequency() const { return m_Frequency; }
    float GetLengthSeconds() const { return m_Length; }

    // Interleaved floats from/to sample frame `offset` (wrapping past the end); false when the clip
    // has no PCM sound. A request longer than the clip is cut with a warning.
    bool GetData(float* data, uint32_t floatCount, uint32_t offset);
    bool SetData(const float* data, uint32_t floatCount, uint32_t offset);

    // A clip made by a script: `lengthSamples` frames of `channels` at `frequency`. With `reader`
    // the samples come from it (called with the clip's user data); without, they start silent.
    typedef void (*PCMReader)(void* userData, float* data, int floatCount);
    typedef void (*PCMSetPosition)(void* userData, int position);
    bool InitScriptClip(int lengthSamples, int channels, int frequency, bool stream, PCMReader reader,
                        PCMSetPosition setPosition, void* userData);

    // A clip fed from a download stream (retained while held) or a movie's sound track. A type of
    // 0 is taken from the URL's extension; an unknown type, or a tracker type that should stream,
    // is refused.
    bool InitStream(class IWWWStream* stream, const char* url, void* movie, bool streaming, bool compressed, int audioType);
    void SetMovie(void* movie);
    void* GetMovie() const { return m_Legacy ? m_Legacy->movie : nullptr; }
    // The movie path's byte queue: the producer appends, the engine takes whole requests only.
    void QueueAudioData(const void* data, uint32_t bytes);
    bool GetQueuedAudioData(void* buffer, uint32_t bytes);
    static audio::Result MoviePCMRead(audio::Sound* sound, void* data, unsigned int length);

private:
    struct LegacyData
    {
        class IWWWStream* stream = nullptr;
        void* movie = nullptr;
        int audioType = 0;
        int sampleFormat = 0;
        bool hasStreamSource = false;
        bool streaming = false;
        bool compressed = false;
        std::vector<uint8_t> queue;
    };
    std::unique_ptr<LegacyData> m_Legacy;
    bool LoadStreamSound();
    void ReleaseStream();

    static audio::Result ScriptPCMRead(audio::Sound* sound, void* data, unsigned int length);
    static audio::Result ScriptPCMSetPos(audio::Sound* sound, int subSound, unsigned int position, audio::TimeUnit unit);

    struct ScriptData
    {
        int lengthSamples = 0;
        bool stream = false;
        PCMReader reader = nullptr;
        PCMSetPosition setPosition = nullptr;
        void* userData = nullptr;
    };
    std::unique_ptr<ScriptData> m_Script;
};

template<class TransferFunction>
void AudioClip::Transfer(TransferFunction& transfer)
{
    Super::Super::Transfer(transfer); // the sample clip transfers only its named part
    transfer.Transfer(m_LoadType, "m_LoadType");
    transfer.Transfer(m_Channels, "m_Channels");
    transfer.Transfer(m_Frequency, "m_Frequency");
    transfer.Transfer(m_BitsPerSample, "m_BitsPerSample");
    transfer.Transfer(m_Length, "m_Length");
    transfer.Transfer(m_IsTrackerFormat, "m_IsTrackerFormat");
    transfer.Transfer(m_Ambisonic, "m_Ambisonic");
    transfer.Align();
    transfer.Transfer(m_SubsoundIndex, "m_SubsoundIndex");
    transfer.Transfer(m_PreloadAudioData, "m_PreloadAudioData");
    transfer.Transfer(m_LoadInBackground, "m_LoadInBackground");
    transfer.Transfer(m_Legacy3D, "m_Legacy3D");
    transfer.Align();
    transfer.Transfer(m_Resource, "m_Resource");
    transfer.Transfer(m_CompressionFormat, "m_CompressionFormat");
    transfer.Align();
}

// The engine's file hooks over the engine's file system (installed by the manager's start-up).
// Paths that climb out of the data folder ("..") are refused.
audio::Result AudioFileOpen(const char* name, unsigned int* fileSize, void** handle, void* userData);
audio::Result AudioFileClose(void* handle, void* userData);
audio::Result AudioFileRead(void* handle, void* buffer, unsigned int sizeBytes, unsigned int* bytesRead, void* userData);
audio::Result AudioFileSeek(void* handle, unsigned int position, void* userData);
// Every live clip (engine restarts release and reload their sounds).
const std::vector<AudioClip*>& GetLiveAudioClips();
