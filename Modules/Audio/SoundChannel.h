#pragma once
// A playing channel of the front end. The instance buffers every parameter set before it has an
// engine channel (a sound still opening) and pushes them all when the channel attaches; once
// attached, setters go straight to the engine. The engine's end callback destroys the instance, and
// every SoundChannel handle to it then reads null. Main thread only.

#include <cstdint>
#include <memory>

#include "platform/audio/AudioEngine.h"

class SoundChannelInstance;
class AudioSource;
struct SoundInstance;

// The shared block through which handles reach an instance without owning it.
struct SoundChannelBlock
{
    SoundChannelInstance* instance = nullptr;
};

class SoundChannel
{
public:
    SoundChannel() = default;
    explicit SoundChannel(std::shared_ptr<SoundChannelBlock> block) : m_Block(std::move(block)) {}
    SoundChannelInstance* Get() const { return m_Block ? m_Block->instance : nullptr; }
    SoundChannelInstance* operator->() const { return Get(); }
    bool IsValid() const { return Get() != nullptr; }
    explicit operator bool() const { return IsValid(); }
    void Reset() { m_Block.reset(); }

private:
    std::shared_ptr<SoundChannelBlock> m_Block;
};

class SoundChannelInstance
{
public:
    SoundChannelInstance();
    ~SoundChannelInstance();
    SoundChannelInstance(const SoundChannelInstance&) = delete;
    SoundChannelInstance& operator=(const SoundChannelInstance&) = delete;

    SoundChannel GetHandle() const { return SoundChannel(m_Block); }

    // Takes the engine channel (started paused by the caller) and pushes every buffered parameter.
    void Attach(audio::Channel channel);
    bool IsAttached() const { return !m_Channel.IsNull(); }
    audio::Channel GetEngineChannel() const { return m_Channel; }

    void SetVolume(float volume);
    float GetVolume() const { return m_Volume; }
    // The channel's own volume is this times the fade factor the source applies.
    void SetPitch(float pitch);
    float GetPitch() const { return m_Pitch; }
    void SetFrequency(float frequency);
    void SetPan(float pan);
    float GetPan() const { return m_Pan; }
    void SetPaused(bool paused);
    bool GetPaused() const { return m_Paused; }
    void SetMute(bool mute);
    bool GetMute() const { return m_Mute; }
    void SetLoop(bool loop);
    bool GetLoop() const { return m_Loop; }
    void SetPriority(int priority);
    void SetPosition(uint32_t samples);
    uint32_t GetPosition() const;
    // A start on the DSP clock (sample frames of the output).
    void SetScheduledStart(uint64_t dspClock);
    void SetChannelGroup(audio::ChannelGroup* group);
    void Set3DAttributes(const audio::Vector& position, const audio::Vector& velocity);
    void Set3DPanLevel(float level);
    void SetSpread(float degrees);
    void SetReverbLevel(int room);

    bool IsPlaying() const;
    // Stops the engine channel; the end callback then destroys the instance. An unattached instance
    // is destroyed at once.
    void Stop();

    // The sound this channel plays: the channel keeps it alive until it ends.
    void HoldSound(std::shared_ptr<SoundInstance> sound) { m_Sound = std::move(sound); }
    const std::shared_ptr<SoundInstance>& GetSound() const { return m_Sound; }

    // Whose channel this is (null for a channel nobody owns).
    AudioSource* m_Source = nullptr;
    float m_BaseFrequency = 44100.0f;

    // The engine's end callback.
    static audio::Result EndCallback(audio::Channel channel, audio::ChannelCallbackType type, void* data1, void* data2);

    // Channels alive (tests).
    static int GetLiveCount();

private:
    enum PendingBits : uint32_t
    {
        kPendingVolume = 1 << 0,
        kPendingFrequency = 1 << 1,
        kPendingPan = 1 << 2,
        kPendingPaused = 1 << 3,
        kPendingMute = 1 << 4,
        kPendingLoop = 1 << 5,
        kPendingPriority = 1 << 6,
        kPendingPosition = 1 << 7,
        kPendingDelay = 1 << 8,
        kPendingGroup = 1 << 9,
        kPending3D = 1 << 10,
        kPendingPanLevel = 1 << 11,
        kPendingSpread = 1 << 12,
        kPendingReverb = 1 << 13,
    };
    void ApplyFrequency();

    std::shared_ptr<SoundChannelBlock> m_Block;
    std::shared_ptr<SoundInstance> m_Sound;
    audio::Channel m_Channel;
    uint32_t m_Pending = 0;
    float m_Volume = 1.0f;
    float m_Pitch = 1.0f;
    float m_Pan = 0.0f;
    bool m_Paused = false;
    bool m_Mute = false;
    bool m_Loop = false;
    int m_Priority = 128;
    uint32_t m_PositionSamples = 0;
    uint64_t m_DelayStart = 0;
    audio::ChannelGroup* m_Group = nullptr;
    audio::Vector m_Position, m_Velocity;
    float m_PanLevel = 0.0f;
    float m_Spread = 0.0f;
    int m_ReverbRoom = 0;
};
