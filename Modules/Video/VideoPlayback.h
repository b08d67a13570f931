#pragma once
// Playbacks: the interface through which a video player drives the playing of one clip, the
// per-track audio outputs that carry decoded sound into sample providers (played by a
// sample-provider channel through an audio source, directly, or left to scripts), and the clock
// that says which media time is due now. The software clip playback opens a media on the clip's
// file and decodes ahead of its clock, moving each frame's decoded sound into the providers.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Modules/Audio/AudioSampleProvider.h"
#include "Modules/Video/VideoMedia.h"

class AudioSource;
class AudioSampleProviderChannel;

namespace video
{
// Seconds of the clock the presentation follows: by default the time manager's real time.
class VideoSourceClock
{
public:
    virtual ~VideoSourceClock() = default;
    virtual double GetClockTime() const = 0;
};
VideoSourceClock& GetRealtimeSourceClock();
// The real-time source's time function (null: the time manager's real time). Set at start-up by
// hosts that mix audio on their own clock, so that pictures and sound follow the same time.
void SetRealtimeSourceClockFunction(double (*seconds)());

enum VideoClockState : int32_t
{
    kClockStopped = 0,
    kClockPaused = 1,
    kClockPlaying = 2,
};

// The clip playback's clock: presentation time measured on the source clock at a rate.
class VideoClipPresentationClock
{
public:
    VideoClockState GetState() const { return m_State; }
    double GetPresentationTime() const { return GetTimeAtRate(m_Rate); }
    double GetTimeAtRate(double rate) const;
    double GetRate() const { return m_Rate; }
    void SetRate(double rate);
    void Start();
    void Pause();
    void Stop();
    void SetPresentationTime(double t);
    void SetSourceClock(const VideoSourceClock* source);
    bool m_SeekPending = false;

private:
    double SourceTime() const { return m_Source != nullptr ? m_Source->GetClockTime() : 0.0; }
    VideoClockState m_State = kClockStopped;
    const VideoSourceClock* m_Source = &GetRealtimeSourceClock();
    double m_StartSource = 0.0;
    double m_PauseSource = 0.0;
    double m_HeldTime = 0.0;
    double m_Rate = 1.0;
};

// One audio track's way out of a playback.
struct AudioTrackOutput
{
    int32_t audioSourceID = 0; // instance ID of the target source, 0 = none
    bool hasAudioSource = false;
    AudioSampleProviderChannel* channel = nullptr; // owned
    SampleProviderRef provider;
    bool enabled = false;
    bool valid = true;
    bool apiOnly = false;
};

class VideoPlayback
{
public:
    virtual ~VideoPlayback();
    VideoPlayback(const VideoPlayback&) = delete;
    VideoPlayback& operator=(const VideoPlayback&) = delete;

    virtual bool IsPlaying() const = 0;
    virtual double GetTime() const = 0;
    virtual bool GetLoop() const = 0;
    virtual void SetLoop(bool loop) = 0;
    virtual float GetFrameRate() const = 0;
    virtual double GetDuration() const = 0;
    virtual int64_t GetFrameCount() const = 0;
    virtual int32_t GetStatus() const = 0;
    virtual bool IsReady() const = 0;
    virtual uint16_t GetAudioTrackCount() const = 0;
    virtual uint16_t GetAudioChannelCount(uint16_t track) const = 0;
    virtual uint32_t GetAudioSampleRate(uint16_t track) const = 0;
    virtual bool SupportsDirectAudio() const = 0;
    virtual float GetDirectAudioVolume(uint16_t track) const = 0;
    virtual void SetDirectAudioVolume(uint16_t track, float volume) = 0;
    virtual bool GetDirectAudioMute(uint16_t track) const = 0;
    virtual void SetDirectAudioMute(uint16_t track, bool mute) = 0;
    virtual float GetPlaybackRate() const = 0;
    virtual void SetPlaybackRate(float rate) = 0;
    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void Stop() = 0;
    virtual VideoClipPresentationClock& GetPresentationClock() = 0;
    virtual void SetupAudioTrack(uint16_t track) { (void)track; }
    // The audio outputs' upkeep; implementations call it from their own update.
    virtual void Update();

    void StartPlayback();
    void PausePlayback();
    void StopPlayback();
    bool IsStarted();
    void ChangePlaybackRate(float rate);

    // Sets the outputs' array to track + 1 entries (owners set tracks in ascending order).
    void SetAudioTrackOutput(uint16_t track, bool enabled, bool apiOnly, AudioSource* audioSource);
    bool HasAudioTrackTarget(uint16_t track) const;
    bool IsAudioTrackEnabled(uint16_t track) const;
    SampleProviderRef GetAudioSampleProvider(uint16_t track) const;
    uint32_t GetAudioSampleProviderId(uint16_t track) const;
    bool CreateAudioTrackOutput(uint16_t track, uint16_t channels, uint32_t sampleRate);
    void ReleaseAudioTrackOutputs();
    void ClearAudioSamples();
    const std::vector<AudioTrackOutput>& GetAudioTrackOutputs() const { return m_AudioOutputs; }

protected:
    VideoPlayback() = default;
    std::vector<AudioTrackOutput> m_AudioOutputs;
};

using LoopPointCallback = void (*)(void* user);

// Plays a clip with the engine's own media: decodes ahead of its clock and presents by time.
class VideoClipPlayback : public VideoPlayback
{
public:
    VideoClipPlayback(const std::string& path, uint64_t offset, uint64_t size, int32_t kind, LoopPointCallback loopPoint,
                      void* user);
    ~VideoClipPlayback() override;

    bool IsPlaying() const override { return m_Clock.GetState() == kClockPlaying; }
    double GetTime() const override;
    bool GetLoop() const override { return m_Loop; }
    void SetLoop(bool loop) override { m_Loop = loop; }
    float GetFrameRate() const override;
    double GetDuration() const override;
    int64_t GetFrameCount() const override;
    int32_t GetStatus() const override { return m_Status; }
    bool IsReady() const override { return m_Opened; }
    uint16_t GetAudioTrackCount() const override;
    uint16_t GetAudioChannelCount(uint16_t track) const override;
    uint32_t GetAudioSampleRate(uint16_t track) const override;
    bool SupportsDirectAudio() const override { return true; }
    float GetDirectAudioVolume(uint16_t track) const override;
    void SetDirectAudioVolume(uint16_t track, float volume) override;
    bool GetDirectAudioMute(uint16_t track) const override;
    void SetDirectAudioMute(uint16_t track, bool mute) override;
    float GetPlaybackRate() const override { return float(m_Clock.GetRate()); }
    void SetPlaybackRate(float rate) override;
    void Play() override {}
    void Pause() override {}
    void Stop() override;
    VideoClipPresentationClock& GetPresentationClock() override { return m_Clock; }
    void SetupAudioTrack(uint16_t track) override;
    void Update() override;

    VideoMedia* GetMedia() const { return m_Media.get(); }

private:
    struct AudioTrackSettings
    {
        float volume = 1.0f;
        bool muted = false;
    };
    // Decodes the frames due before the clock's time plus the look-ahead and moves their sound on.
    void DecodeAhead();
    void MoveDecodedAudio();
    void CheckLoopPoint();

    std::unique_ptr<VideoMedia> m_Media;
    VideoClipPresentationClock m_Clock;
    std::vector<AudioTrackSettings> m_TrackSettings;
    std::vector<float> m_AudioScratch;
    LoopPointCallback m_LoopPoint;
    void* m_User;
    int32_t m_Status = 0;
    bool m_Opened = false;
    bool m_Loop = false;
    bool m_EndOfStream = false;
    bool m_LoopPointReported = false;
    double m_DecodedUntil = 0.0;  // clip time of the next frame to decode, loops included
    double m_LoopOffset = 0.0;    // clip time at which the media's current pass began
    double m_LastSeenTime = 0.0;
};

// The playback manager's least: a playback of the URL's media kind (WebM only), or null.
std::unique_ptr<VideoPlayback> CreatePlayback(const std::string& url, LoopPointCallback loopPoint, void* user);
} // namespace video
