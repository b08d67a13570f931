#pragma once
// Playbacks: the interface through which a video player drives the playing of one clip, the
// per-track audio outputs that carry decoded sound into sample providers (played by a
// sample-provider channel through an audio source, directly, or left to scripts), the clocks that
// say which media time is due now, and the resynchronisation of that time to a reference the owner
// follows. The software clip playback opens a media on the clip's bytes in a job, decodes ahead of
// its clock, and completes seeks, rewinds and its open on the main thread in its update; the
// playback manager schedules its work.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Modules/Audio/AudioSampleProvider.h"
#include "Modules/Video/VideoMedia.h"
#include "Runtime/Jobs/JobQueue.h"

class AudioSource;
class AudioSampleProviderChannel;
class Texture;

namespace video
{
class VideoMediaMemoryOutput;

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

// The time a playback's owner wants it to follow (the video manager's or a player's own).
struct VideoReferenceClock
{
    int32_t state = 2; // 2 running, 1 paused
    double time = 0.0;
    void Advance(double dt)
    {
        if (state != 1)
            time += dt;
    }
    void SetRunning() { state = 2; }
};

// Which media time should be on screen: reference-side bookkeeping (start, pause, held time at
// rate 0) shared by every clock; subclasses keep their own presentation time.
class VideoPresentationClock
{
public:
    virtual ~VideoPresentationClock() = default;
    virtual bool HasOwnTime() const { return false; }
    virtual void SetSourceClock(const VideoSourceClock* source) { (void)source; }
    virtual double GetPresentationTime() const = 0;
    virtual double GetRate() const = 0;

    VideoClockState GetState() const { return m_State; }
    const VideoReferenceClock* GetReference() const { return m_Reference; }
    double GetReferenceTime(double rate) const;
    void Start();
    void Pause();
    void Stop();
    void SetReference(const VideoReferenceClock* reference);
    void SetPresentationTime(double t);
    void NotifyRateChanged(double oldRate, double newRate);
    // Reference time minus presentation time (the shorter way round a loop); false while a seek or
    // a resync runs, without a reference, or at rate 0.
    bool ComputeDrift(bool looping, double& drift, double duration) const;

    bool m_ResyncInProgress = false;
    bool m_SeekPending = false;

protected:
    virtual void OnStart(VideoClockState previous) { (void)previous; }
    virtual void OnPause(VideoClockState previous) { (void)previous; }
    virtual void OnStop(VideoClockState previous) { (void)previous; }
    virtual void OnSetTime(double t) { (void)t; }
    virtual void OnRateChanged(double oldRate, double newRate) { (void)oldRate, (void)newRate; }
    double ReferenceNow() const { return m_Reference != nullptr ? m_Reference->time : 0.0; }

    VideoClockState m_State = kClockStopped;
    const VideoReferenceClock* m_Reference = nullptr;
    double m_StartReference = 0.0;
    double m_PauseReference = 0.0;
    double m_HeldTime = -1.0;
    // A time set while stopped, where the next start begins (0 unless a time was set).
    double m_StoppedTime = 0.0;
};

// The clip playback's clock: presentation time measured on the source clock at a rate.
class VideoClipPresentationClock : public VideoPresentationClock
{
public:
    bool HasOwnTime() const override { return true; }
    void SetSourceClock(const VideoSourceClock* source) override;
    double GetPresentationTime() const override { return GetTimeAtRate(m_Rate); }
    double GetRate() const override { return m_Rate; }
    double GetTimeAtRate(double rate) const;
    // The rate field alone (the playback re-anchors around it).
    void SetRate(double rate) { m_Rate = rate; }

protected:
    void OnStart(VideoClockState previous) override;
    void OnPause(VideoClockState previous) override;
    void OnSetTime(double t) override;
    void OnRateChanged(double oldRate, double newRate) override;

private:
    double SourceNow() const { return m_Source != nullptr ? m_Source->GetClockTime() : 0.0; }
    const VideoSourceClock* m_Source = &GetRealtimeSourceClock();
    double m_StartSource = 0.0;
    double m_PauseSource = 0.0;
    double m_HeldPresentation = 0.0;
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

using SeekCallback = void (*)(void* user);
using FrameDroppedCallback = void (*)(void* user, int64_t dropped);
using ResyncCallback = void (*)(void* user, double seconds);
using LoopPointCallback = void (*)(void* user);

class VideoPlayback
{
public:
    virtual ~VideoPlayback();
    VideoPlayback(const VideoPlayback&) = delete;
    VideoPlayback& operator=(const VideoPlayback&) = delete;

    virtual bool IsPlaying() const = 0;
    virtual bool SupportsResync() const { return true; }
    virtual double GetTime() const = 0;
    virtual bool CanStep() const { return false; }
    virtual bool GetLoop() const = 0;
    virtual void SetLoop(bool loop) = 0;
    virtual float GetFrameRate() const = 0;
    virtual double GetDuration() const = 0;
    virtual int64_t GetFrameCount() const = 0;
    virtual int32_t GetStatus() const = 0;
    virtual bool IsReady() const = 0;
    virtual bool IsLoaded() const { return IsReady(); }
    virtual bool CanSetSkipOnDrop() const { return false; }
    virtual void SetSkipOnDrop(bool skip) { (void)skip; }
    virtual bool GetSkipOnDrop() const { return true; }
    virtual float GetEffectivePlaybackRate() const { return GetPlaybackRate(); }
    virtual uint16_t GetAudioTrackCount() const = 0;
    virtual uint16_t GetAudioChannelCount(uint16_t track) const = 0;
    virtual uint32_t GetAudioSampleRate(uint16_t track) const = 0;
    virtual bool SupportsDirectAudio() const = 0;
    virtual float GetDirectAudioVolume(uint16_t track) const = 0;
    virtual void SetDirectAudioVolume(uint16_t track, float volume) = 0;
    virtual bool GetDirectAudioMute(uint16_t track) const = 0;
    virtual void SetDirectAudioMute(uint16_t track, bool mute) = 0;
    // The audio outputs' upkeep and the resync; implementations call it from their own update.
    virtual void Update();
    virtual bool CanRelease() const { return true; }
    virtual void CancelOpen() {}
    virtual void Play() = 0;
    virtual void Pause() = 0;
    virtual void Stop() = 0;
    virtual void SeekToTime(SeekCallback callback, void* user, double seconds) = 0;
    virtual void SeekToFrame(int64_t frame, SeekCallback callback, void* user) = 0;
    virtual void StepForward() = 0;
    virtual float GetPlaybackRate() const = 0;
    virtual void SetPlaybackRate(float rate) = 0;
    virtual VideoPresentationClock& GetPresentationClock() = 0;
    // The frame due now (late frames skipped); false when none was presented.
    virtual bool UpdateTexture(Texture* texture, int64_t& frameIndex) = 0;
    // The next frame in order, none skipped.
    virtual bool UpdateTextureNextFrame(Texture* texture, int64_t& frameIndex) { return UpdateTexture(texture, frameIndex); }
    virtual void SetupAudioTrack(uint16_t track) { (void)track; }

    void StartPlayback();
    void PausePlayback();
    void StopPlayback();
    bool IsStarted();
    void ChangePlaybackRate(float rate);
    void SetReferenceClock(const VideoReferenceClock* reference, ResyncCallback callback, void* user);
    void SetFrameDroppedCallback(FrameDroppedCallback callback, void* user);
    // A seek for the owner: the clock holds still until it completes, then the callback runs.
    void RequestSeekToTime(SeekCallback callback, void* user, double seconds);
    void RequestSeekToFrame(int64_t frame, SeekCallback callback, void* user);
    // Once per frame by the owner: presents a frame and counts the frames dropped since the last.
    bool UpdateFrame(Texture* texture, int64_t& frameIndex);
    // Seeks towards the reference when presentation drifted more than five frames from it.
    void ResyncToReference();
    int64_t GetLastPresentedFrameIndex() const { return m_LastPresentedFrameIndex; }
    double GetResyncFactor() const { return m_ResyncFactor; }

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

private:
    static void OnSeekCompleted(void* self);
    static void OnResyncSeekCompleted(void* self);

    FrameDroppedCallback m_FrameDropped = nullptr;
    void* m_FrameDroppedUser = nullptr;
    double m_ResyncFactor = 0.5;
    ResyncCallback m_Resync = nullptr;
    void* m_ResyncUser = nullptr;
    SeekCallback m_Seek = nullptr;
    void* m_SeekUser = nullptr;
    int64_t m_LastPresentedFrameIndex = -1;
    bool m_NoPreviousFrame = true;
};

// Plays a clip with the engine's own media: the open runs as a job, frames are decoded ahead of
// the clock into a queue of ready frames, and the frame due at the clock's time is presented.
class VideoClipPlayback : public VideoPlayback
{
public:
    VideoClipPlayback(const std::string& path, const std::string& alternatePath, uint64_t offset, uint64_t size,
                      uint32_t poolSize, int32_t kind, bool convertOnGpu, bool splitAlpha, JobFunc openJob,
                      LoopPointCallback loopPoint, void* user);
    ~VideoClipPlayback() override;

    bool IsPlaying() const override { return m_Clock.GetState() == kClockPlaying; }
    double GetTime() const override;
    bool CanStep() const override { return true; }
    bool GetLoop() const override { return m_Loop; }
    void SetLoop(bool loop) override;
    float GetFrameRate() const override;
    double GetDuration() const override;
    int64_t GetFrameCount() const override;
    int32_t GetStatus() const override { return m_Status; }
    bool IsReady() const override;
    bool IsLoaded() const override { return m_Opened; }
    bool CanSetSkipOnDrop() const override { return true; }
    void SetSkipOnDrop(bool skip) override { m_SkipOnDrop = skip; }
    bool GetSkipOnDrop() const override { return m_SkipOnDrop; }
    uint16_t GetAudioTrackCount() const override;
    uint16_t GetAudioChannelCount(uint16_t track) const override;
    uint32_t GetAudioSampleRate(uint16_t track) const override;
    bool SupportsDirectAudio() const override { return true; }
    float GetDirectAudioVolume(uint16_t track) const override;
    void SetDirectAudioVolume(uint16_t track, float volume) override;
    bool GetDirectAudioMute(uint16_t track) const override;
    void SetDirectAudioMute(uint16_t track, bool mute) override;
    void Update() override;
    // Opened, or its open ended in failure (nothing runs for it any more).
    bool CanRelease() const override { return m_Opened || m_OpenFinished; }
    void CancelOpen() override { m_CancelRequested.store(true, std::memory_order_release); }
    void Play() override {}
    void Pause() override {}
    void Stop() override;
    void SeekToTime(SeekCallback callback, void* user, double seconds) override;
    void SeekToFrame(int64_t frame, SeekCallback callback, void* user) override;
    void StepForward() override;
    float GetPlaybackRate() const override { return float(m_Clock.GetRate()); }
    void SetPlaybackRate(float rate) override;
    VideoPresentationClock& GetPresentationClock() override { return m_Clock; }
    bool UpdateTexture(Texture* texture, int64_t& frameIndex) override;
    bool UpdateTextureNextFrame(Texture* texture, int64_t& frameIndex) override;
    void SetupAudioTrack(uint16_t track) override;

    VideoMedia* GetMedia() const { return m_Opened ? m_Media.get() : nullptr; }
    // The frame pool the pictures are decoded into and presented from (null until opened).
    VideoMediaMemoryOutput* GetOutput() const { return m_Output.get(); }
    bool IsOpened() const { return m_Opened; }
    bool IsOpenDone() const { return IsJobFenceDone(m_OpenFence); }
    // Waits for the open job (tests, and local opens in step-by-step mode).
    void CompleteOpen() { m_OpenFence.Complete(); }

    // ---- what the playback manager schedules ----
    bool HasPendingSeekTime() const { return m_PendingSeekTime >= 0.0; }
    bool HasPendingSeeks() const { return !m_PendingSeeks.empty(); }
    bool IsRewindRequested() const { return m_RewindRequested; }
    // Frames that fit into the queue now (0 at the end of a clip that does not loop, and while a
    // job of this playback still runs).
    uint32_t GetFreeSlotCount() const;
    uint32_t GetReadyFrameCount() const { return uint32_t(m_Ready.size()); }
    float GetSchedulingWeight() const { return m_SchedulingWeight; }
    int32_t m_PickCount = 0;
    // Chains this playback's seek, rewind and extra open job behind its job chain, then decodes
    // into the free slots when the chain is idle.
    void ScheduleJobs();
    // Voids queued jobs and chains the media's closing behind every job of this playback; the
    // done flag is raised by that job.
    void QueueClose(std::atomic<int>* pending, void (*closed)(VideoClipPlayback*));
    const JobFence& GetChainFence() const { return m_ChainFence; }
    // The step-by-step mode of tests: every job of the playback is waited for where its result is
    // needed, so frames follow the clock exactly.
    static void SetWaitForJobs(bool wait);
    static bool GetWaitForJobs();

private:
    struct AudioTrackSettings
    {
        float volume = 1.0f;
        bool muted = false;
    };
    struct PendingSeek
    {
        JobFence fence;
        SeekCallback callback = nullptr;
        void* user = nullptr;
        double time = -1.0;
        std::unique_ptr<std::atomic<uint8_t>> result;
    };
    struct ReadyFrame
    {
        int64_t index;
        double time; // loop passes included
    };
    static void OpenJob(void* self);
    static void SeekJob(void* record);
    static void RewindJob(void* self);
    static void CloseJob(void* self);
    void FinishOpen();
    void CompleteSeeks();
    void CheckLoopPoint();
    bool PresentAt(Texture* texture, int64_t& frameIndex, double t);
    void DecodeAhead(uint32_t frames);
    bool DecodeNext(FrameInfo& info);
    void ReleasePicturesBefore(double t);
    void FlushPictures();
    void MoveDecodedAudio();
    double LastFrameTime() const;

    std::unique_ptr<VideoMedia> m_Media;
    // After the media: it reads from it, so it goes first.
    std::unique_ptr<VideoMediaMemoryOutput> m_Output;
    VideoClipPresentationClock m_Clock;
    std::vector<AudioTrackSettings> m_TrackSettings;
    std::vector<float> m_AudioScratch;
    std::deque<ReadyFrame> m_Ready;
    std::deque<PendingSeek> m_PendingSeeks;
    std::string m_Path;
    uint64_t m_Offset, m_Size;
    uint32_t m_PoolSize;
    JobFunc m_OpenJob;
    LoopPointCallback m_LoopPoint;
    void* m_User;
    SeekCallback m_SeekCallback = nullptr;
    void* m_SeekUser = nullptr;
    JobFence m_OpenFence;
    JobFence m_ChainFence;
    JobFence m_RewindFence;
    std::atomic<int> m_OpenRequestBack{0}; // 1: the open job succeeded, 2: it failed
    std::atomic<bool> m_CancelRequested{false};
    std::atomic<uint32_t> m_Generation{0};
    std::atomic<int>* m_ClosePending = nullptr;
    void (*m_Closed)(VideoClipPlayback*) = nullptr;
    double m_PendingSeekTime = -1.0;
    double m_LastSeenTime = -1.0;
    double m_DecodedUntil = 0.0; // clip time of the next frame to decode, loop passes included
    double m_LoopOffset = 0.0;   // clip time at which the media's current pass began
    float m_SchedulingWeight = 1.0f;
    int32_t m_Status = 0;
    int64_t m_FrameCount = 0;
    double m_FrameRate = 0.0;
    bool m_Opened = false;
    bool m_OpenFinished = false;
    bool m_Loop = false;
    bool m_SkipOnDrop = true;
    bool m_RewindRequested = false;
    bool m_CatchUpSeek = false;
    bool m_ResetFrameIndex = true;
    bool m_EndOfStream = false;
    bool m_Remote = false;
    bool m_ConvertOnGpu = true;
};
} // namespace video
