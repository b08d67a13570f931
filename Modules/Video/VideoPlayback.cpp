#include "Modules/Video/VideoPlayback.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <strings.h>

#include "Modules/Audio/AudioMixer.h"
#include "Modules/Audio/AudioSource.h"
#include "Modules/Video/VideoDataProvider.h"
#include "Modules/Video/VideoMediaOutput.h"
#include "Modules/Video/VideoPlaybackMgr.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Time/TimeManager.h"

namespace video
{
namespace
{
double (*g_RealtimeFunction)() = nullptr;

class RealtimeSourceClock : public VideoSourceClock
{
public:
    double GetClockTime() const override
    {
        if (g_RealtimeFunction != nullptr)
            return g_RealtimeFunction();
        TimeManager* time = GetTimeManagerPtr();
        return time != nullptr ? time->GetRealtime() : 0.0;
    }
};
} // namespace

VideoSourceClock& GetRealtimeSourceClock()
{
    static RealtimeSourceClock s_Clock;
    return s_Clock;
}

void SetRealtimeSourceClockFunction(double (*seconds)())
{
    g_RealtimeFunction = seconds;
}

// ---- the clocks ----

double VideoPresentationClock::GetReferenceTime(double rate) const
{
    if (rate == 0.0)
        return m_HeldTime;
    if (m_State == kClockPaused)
        return (m_PauseReference - m_StartReference) * rate;
    if (m_Reference != nullptr)
        return (m_Reference->time - m_StartReference) * rate;
    return 0.0;
}

void VideoPresentationClock::Start()
{
    const VideoClockState previous = m_State;
    m_State = kClockPlaying;
    m_SeekPending = false;
    m_ResyncInProgress = false;
    if (m_Reference != nullptr)
    {
        const double rate = GetRate();
        if (previous == kClockStopped)
            m_StartReference = m_Reference->time - (rate > 0.0 ? m_StoppedTime / rate : 0.0);
        else if (previous == kClockPaused)
            m_StartReference += m_Reference->time - m_PauseReference;
    }
    OnStart(previous);
    if (previous == kClockStopped)
        m_StoppedTime = 0.0;
}

void VideoPresentationClock::Pause()
{
    const VideoClockState previous = m_State;
    m_State = kClockPaused;
    m_PauseReference = ReferenceNow();
    if (previous == kClockStopped && m_Reference != nullptr)
    {
        const double rate = GetRate();
        m_StartReference = m_PauseReference - (rate > 0.0 ? m_StoppedTime / rate : 0.0);
    }
    OnPause(previous);
    if (previous == kClockStopped)
        m_StoppedTime = 0.0;
}

void VideoPresentationClock::Stop()
{
    const VideoClockState previous = m_State;
    m_State = kClockStopped;
    m_StoppedTime = 0.0;
    OnStop(previous);
}

void VideoPresentationClock::SetReference(const VideoReferenceClock* reference)
{
    m_Reference = reference;
    if (m_State == kClockPaused)
    {
        m_PauseReference = ReferenceNow();
        OnPause(kClockPaused);
    }
    else if (m_State == kClockPlaying)
        Start();
}

void VideoPresentationClock::SetPresentationTime(double t)
{
    m_SeekPending = false;
    const double rate = GetRate();
    if (rate < 0.0)
        return;
    if (rate == 0.0)
        m_HeldTime = t;
    else if (!m_ResyncInProgress)
    {
        const double base = m_State == kClockPaused ? m_PauseReference : ReferenceNow();
        m_StartReference = base - t / rate;
    }
    if (m_State == kClockStopped)
        m_StoppedTime = t;
    OnSetTime(t);
}

void VideoPresentationClock::NotifyRateChanged(double oldRate, double newRate)
{
    if (oldRate != 0.0 && newRate == 0.0)
        m_HeldTime = GetReferenceTime(oldRate);
    else if (oldRate == 0.0 && newRate != 0.0)
    {
        if (m_Reference != nullptr)
        {
            m_StartReference = m_Reference->time - m_HeldTime / newRate;
            if (m_State == kClockPaused)
                m_PauseReference = m_StartReference + m_HeldTime / newRate;
        }
        m_HeldTime = -1.0;
    }
    OnRateChanged(oldRate, newRate);
}

bool VideoPresentationClock::ComputeDrift(bool looping, double& drift, double duration) const
{
    if (m_ResyncInProgress || m_SeekPending || m_Reference == nullptr || m_HeldTime >= 0.0)
        return false;
    double ref = GetReferenceTime(GetRate());
    ref = looping ? std::fmod(ref, duration) : std::min(ref, duration);
    const double pres = GetPresentationTime();
    drift = ref - pres;
    if (looping)
    {
        // The shorter way round the loop.
        if (ref > pres && ref + drift > duration && pres - drift < 0.0)
            drift = ref - (pres + duration);
        else if (pres > ref && pres - drift > duration && ref + drift < 0.0)
            drift = ref + duration - pres;
    }
    return true;
}

double VideoClipPresentationClock::GetTimeAtRate(double rate) const
{
    if (m_Source == nullptr)
        return 0.0;
    if (rate == 0.0)
        return m_HeldPresentation;
    switch (m_State)
    {
    case kClockPaused: return (m_PauseSource - m_StartSource) * rate;
    case kClockPlaying: return (SourceNow() - m_StartSource) * rate;
    default: return 0.0;
    }
}

void VideoClipPresentationClock::SetSourceClock(const VideoSourceClock* source)
{
    // The time continues seamlessly on the new source: read before the switch.
    const double now = GetPresentationTime();
    m_Source = source;
    OnSetTime(now);
}

void VideoClipPresentationClock::OnStart(VideoClockState previous)
{
    if (m_Source == nullptr)
        return;
    const double now = SourceNow();
    if (previous == kClockStopped)
        m_StartSource = now - (m_Rate > 0.0 ? m_StoppedTime / m_Rate : 0.0);
    else if (previous == kClockPaused)
        m_StartSource += now - m_PauseSource;
}

void VideoClipPresentationClock::OnPause(VideoClockState previous)
{
    if (m_Source == nullptr)
        return;
    const double now = SourceNow();
    if (previous != kClockPaused)
        m_PauseSource = now;
    if (previous == kClockStopped)
        m_StartSource = now - (m_Rate > 0.0 ? m_StoppedTime / m_Rate : 0.0);
}

void VideoClipPresentationClock::OnSetTime(double t)
{
    if (m_Source == nullptr)
        return;
    if (m_Rate == 0.0)
        m_HeldPresentation = t;
    else
        m_StartSource = (m_State == kClockPaused ? m_PauseSource : SourceNow()) - t / m_Rate;
}

void VideoClipPresentationClock::OnRateChanged(double oldRate, double newRate)
{
    const double current = GetTimeAtRate(oldRate);
    if (oldRate != 0.0 && newRate == 0.0)
        m_HeldPresentation = current;
    else if (oldRate == 0.0 && newRate != 0.0)
    {
        if (m_Source != nullptr)
        {
            m_StartSource = SourceNow() - m_HeldPresentation / newRate;
            if (m_State == kClockPaused)
                m_PauseSource = m_StartSource + m_HeldPresentation / newRate;
        }
    }
    else
        OnSetTime(current);
}

// ---- the playback interface ----

VideoPlayback::~VideoPlayback()
{
    ReleaseAudioTrackOutputs();
}

void VideoPlayback::StartPlayback()
{
    Play();
    for (AudioTrackOutput& output : m_AudioOutputs)
        if (output.provider)
            output.provider->SetConsumptionEnabled(true);
    GetPresentationClock().Start();
}

void VideoPlayback::PausePlayback()
{
    Pause();
    for (AudioTrackOutput& output : m_AudioOutputs)
        if (output.provider)
            output.provider->SetConsumptionEnabled(false);
    GetPresentationClock().Pause();
}

void VideoPlayback::StopPlayback()
{
    Stop();
    for (AudioTrackOutput& output : m_AudioOutputs)
        if (output.provider)
            output.provider->SetConsumptionEnabled(false);
    GetPresentationClock().Stop();
}

bool VideoPlayback::IsStarted()
{
    const VideoClockState state = GetPresentationClock().GetState();
    return state == kClockPlaying || state == kClockPaused;
}

namespace
{
void ReleaseOutput(AudioTrackOutput& output)
{
    if (output.channel != nullptr)
    {
        if (output.hasAudioSource && output.channel->GetChannel() != nullptr)
            if (AudioSource* source = PPtr<AudioSource>(output.audioSourceID))
                source->DetachExternalChannel(output.channel->GetChannel()->GetHandle());
        AudioSampleProviderChannel::Destroy(output.channel);
        output.channel = nullptr;
    }
    if (output.provider)
    {
        DestroySampleProvider(output.provider->GetID());
        output.provider.reset();
    }
}
} // namespace

void VideoPlayback::SetAudioTrackOutput(uint16_t track, bool enabled, bool apiOnly, AudioSource* audioSource)
{
    for (size_t i = size_t(track) + 1; i < m_AudioOutputs.size(); ++i)
        ReleaseOutput(m_AudioOutputs[i]);
    m_AudioOutputs.resize(size_t(track) + 1);
    AudioTrackOutput& output = m_AudioOutputs[track];
    ReleaseOutput(output);
    output = AudioTrackOutput();
    output.enabled = enabled;
    output.apiOnly = apiOnly;
    output.audioSourceID = audioSource != nullptr ? audioSource->GetInstanceID() : 0;
    output.hasAudioSource = audioSource != nullptr;
    SetupAudioTrack(track);
}

bool VideoPlayback::HasAudioTrackTarget(uint16_t track) const
{
    if (track >= m_AudioOutputs.size())
        return false;
    const AudioTrackOutput& output = m_AudioOutputs[track];
    return output.apiOnly || PPtr<AudioSource>(output.audioSourceID).Dereference() != nullptr;
}

bool VideoPlayback::IsAudioTrackEnabled(uint16_t track) const
{
    return track < m_AudioOutputs.size() && m_AudioOutputs[track].enabled;
}

SampleProviderRef VideoPlayback::GetAudioSampleProvider(uint16_t track) const
{
    if (track < m_AudioOutputs.size() && m_AudioOutputs[track].valid)
        return m_AudioOutputs[track].provider;
    return SampleProviderRef();
}

uint32_t VideoPlayback::GetAudioSampleProviderId(uint16_t track) const
{
    const SampleProviderRef provider = GetAudioSampleProvider(track);
    return provider ? provider->GetID() : 0;
}

bool VideoPlayback::CreateAudioTrackOutput(uint16_t track, uint16_t channels, uint32_t sampleRate)
{
    if (channels == 0 || sampleRate == 0)
        return true;
    if (track >= m_AudioOutputs.size() || !m_AudioOutputs[track].enabled)
        return false;
    AudioTrackOutput& output = m_AudioOutputs[track];
    if (!AcquireSampleProvider(CreateSampleProvider(channels, sampleRate), output.provider))
        return false;
    output.provider->SetConsumptionEnabled(IsPlaying());
    if (output.hasAudioSource)
    {
        AudioSource* source = PPtr<AudioSource>(output.audioSourceID);
        if (source != nullptr && source->IsPersistent())
        {
            WarningString("Invalid AudioSource for VideoPlayback. Use an instance of an AudioSource in the scene.");
            output.valid = false;
        }
        else
        {
            // The source spatializes and routes the channel like its own.
            output.channel = AudioSampleProviderChannel::Create(output.provider->GetID(), 1);
            if (output.channel != nullptr && source != nullptr && output.channel->GetChannel() != nullptr)
                source->AttachExternalChannel(output.channel->GetChannel()->GetHandle());
            output.valid = output.channel != nullptr;
        }
    }
    else if (!output.apiOnly)
    {
        output.channel = AudioSampleProviderChannel::Create(output.provider->GetID(), 0);
        output.valid = output.channel != nullptr;
    }
    else
        output.valid = true;
    return output.valid;
}

void VideoPlayback::ReleaseAudioTrackOutputs()
{
    for (AudioTrackOutput& output : m_AudioOutputs)
        ReleaseOutput(output);
}

void VideoPlayback::ClearAudioSamples()
{
    for (AudioTrackOutput& output : m_AudioOutputs)
        if (output.provider)
            output.provider->SetPendingSkipToQueued();
}

void VideoPlayback::Update()
{
    for (uint16_t t = 0; t < m_AudioOutputs.size(); ++t)
    {
        AudioTrackOutput& output = m_AudioOutputs[t];
        if (output.channel == nullptr || !output.valid)
            continue;
        SampleProviderRef registered;
        const bool live = output.provider && AcquireSampleProvider(output.provider->GetID(), registered);
        if (!live && output.provider && output.provider->GetQueueingEnabled())
            output.provider->SetQueueingEnabled(false);
        if (output.hasAudioSource)
        {
            AudioSource* source = PPtr<AudioSource>(output.audioSourceID);
            output.valid = live && source != nullptr;
            const bool consume = output.valid && source->GetEnabled() && source->GetGameObject() != nullptr &&
                                 source->GetGameObject()->IsActive();
            if (output.provider)
            {
                output.provider->SetConsumptionEnabled(consume && IsPlaying());
                if (IsPlaying() && !consume)
                    output.provider->SetPendingSkipToQueued();
            }
        }
        else
        {
            if (live)
                output.channel->SetVolume(GetDirectAudioMute(t) ? 0.0f : GetDirectAudioVolume(t));
            output.valid = live;
        }
        if (!output.valid)
        {
            AudioSampleProviderChannel::Destroy(output.channel);
            output.channel = nullptr;
        }
    }
    ResyncToReference();
}

void VideoPlayback::ChangePlaybackRate(float rate)
{
    const float oldRate = GetPlaybackRate();
    SetPlaybackRate(rate);
    GetPresentationClock().NotifyRateChanged(oldRate, GetPlaybackRate());
}

void VideoPlayback::SetReferenceClock(const VideoReferenceClock* reference, ResyncCallback callback, void* user)
{
    GetPresentationClock().SetReference(reference);
    m_Resync = callback;
    m_ResyncUser = user;
}

void VideoPlayback::SetFrameDroppedCallback(FrameDroppedCallback callback, void* user)
{
    m_FrameDropped = callback;
    m_FrameDroppedUser = user;
}

void VideoPlayback::RequestSeekToTime(SeekCallback callback, void* user, double seconds)
{
    GetPresentationClock().m_SeekPending = true;
    m_Seek = callback;
    m_SeekUser = user;
    SeekToTime(&VideoPlayback::OnSeekCompleted, this, seconds);
    m_NoPreviousFrame = true;
}

void VideoPlayback::RequestSeekToFrame(int64_t frame, SeekCallback callback, void* user)
{
    GetPresentationClock().m_SeekPending = true;
    m_Seek = callback;
    m_SeekUser = user;
    SeekToFrame(frame, &VideoPlayback::OnSeekCompleted, this);
    m_NoPreviousFrame = true;
}

void VideoPlayback::OnSeekCompleted(void* self)
{
    VideoPlayback* playback = static_cast<VideoPlayback*>(self);
    VideoPresentationClock& clock = playback->GetPresentationClock();
    clock.SetPresentationTime(clock.GetPresentationTime());
    if (playback->m_Seek != nullptr)
        playback->m_Seek(playback->m_SeekUser);
}

bool VideoPlayback::UpdateFrame(Texture* texture, int64_t& frameIndex)
{
    const bool presented = GetSkipOnDrop() ? UpdateTexture(texture, frameIndex) : UpdateTextureNextFrame(texture, frameIndex);
    if (!presented)
        return false;
    const VideoPresentationClock& clock = GetPresentationClock();
    if (clock.m_SeekPending)
        return true;
    // A resync seek jumps on purpose (backwards too): no frames were dropped by it.
    if (!m_NoPreviousFrame && IsPlaying() && !clock.m_ResyncInProgress)
    {
        int64_t dropped = frameIndex - 1 - m_LastPresentedFrameIndex;
        if (frameIndex <= m_LastPresentedFrameIndex)
            dropped += GetFrameCount(); // the clip wrapped
        if (dropped != 0 && m_FrameDropped != nullptr)
            m_FrameDropped(m_FrameDroppedUser, dropped);
    }
    m_LastPresentedFrameIndex = frameIndex;
    m_NoPreviousFrame = frameIndex == -1;
    return true;
}

void VideoPlayback::ResyncToReference()
{
    if (!SupportsResync() || !IsPlaying() || GetEffectivePlaybackRate() == 0.0f)
        return;
    VideoPresentationClock& clock = GetPresentationClock();
    const double duration = GetDuration();
    double drift = 0.0;
    if (duration <= 0.0 || !clock.ComputeDrift(GetLoop(), drift, duration))
        return;
    const double fps = GetFrameRate();
    if (fps <= 0.0)
        return;
    drift = std::clamp(drift, -20.0 / fps, 20.0 / fps);
    if (std::fabs(drift) <= 5.0 / fps)
    {
        m_ResyncFactor = 0.5;
        return;
    }
    if (drift < 0.0)
        m_ResyncFactor = 0.5;
    double target = clock.GetReferenceTime(clock.GetRate()) + std::fabs(drift) * m_ResyncFactor;
    if (GetLoop() && duration > 0.0)
    {
        // Folded into the clip, below zero too (a reference below zero).
        target = std::fmod(target, duration);
        if (target < 0.0)
            target += duration;
    }
    target = std::clamp(target, 0.0, std::max(duration, 0.0));
    if (drift > 0.0)
        m_ResyncFactor *= 1.5;
    clock.m_ResyncInProgress = true;
    SeekToTime(&VideoPlayback::OnResyncSeekCompleted, this, target);
}

void VideoPlayback::OnResyncSeekCompleted(void* self)
{
    VideoPlayback* playback = static_cast<VideoPlayback*>(self);
    playback->GetPresentationClock().m_ResyncInProgress = false;
    // The first frame after the jump is not compared with the last one before it.
    playback->m_NoPreviousFrame = true;
    if (playback->m_Resync != nullptr)
        playback->m_Resync(playback->m_ResyncUser, playback->GetTime());
}

// ---- the clip playback ----

namespace
{
bool s_WaitForJobs = false;

// Remote opens wait for the remote open scheduled this many opens earlier, so that downloads do
// not take every worker at once.
struct OpenFenceRing
{
    std::vector<JobFence> slots;
    size_t index = 0;
};
OpenFenceRing& GetOpenFenceRing()
{
    static OpenFenceRing s_Ring;
    if (s_Ring.slots.empty())
        s_Ring.slots.resize(std::max<size_t>(GetJobWorkerCount() / 2, 1));
    return s_Ring;
}

bool IsRemotePath(const std::string& path)
{
    return strncasecmp(path.c_str(), "http://", 7) == 0 || strncasecmp(path.c_str(), "https://", 8) == 0;
}

// Schedules a job behind a fence; the fence given is not waited for.
JobFence Chain(JobFunc function, void* data, const JobFence& after)
{
    JobFence next;
    ScheduleJobDepends(next, function, data, after, kJobScheduleImmediate);
    return next;
}

struct SeekJobRecord
{
    VideoMedia* media;
    double time;
    uint32_t generation;
    const std::atomic<uint32_t>* counter;
    std::atomic<uint8_t>* result;
    double tolerance;
};
} // namespace

void VideoClipPlayback::SetWaitForJobs(bool wait)
{
    s_WaitForJobs = wait;
}

bool VideoClipPlayback::GetWaitForJobs()
{
    return s_WaitForJobs;
}

VideoClipPlayback::VideoClipPlayback(const std::string& path, const std::string& alternatePath, uint64_t offset,
                                     uint64_t size, uint32_t poolSize, int32_t kind, bool convertOnGpu, bool splitAlpha,
                                     JobFunc openJob, LoopPointCallback loopPoint, void* user)
    : m_Path(path), m_Offset(offset), m_Size(size), m_PoolSize(std::max<uint32_t>(poolSize, 1)), m_OpenJob(openJob),
      m_LoopPoint(loopPoint), m_User(user)
{
    (void)alternatePath; // carried for media that use one; the WebM media does not
    (void)splitAlpha;
    m_ConvertOnGpu = convertOnGpu;
    if (kind == kMediaKindUndetermined)
        kind = MediaKindFromPath(path);
    m_Media = CreateMedia(kind);
    if (m_Media == nullptr)
    {
        m_Status = 2;
        return;
    }
    m_Remote = IsRemotePath(path);
    if (m_Remote)
    {
        OpenFenceRing& ring = GetOpenFenceRing();
        m_OpenFence = Chain(&VideoClipPlayback::OpenJob, this, ring.slots[ring.index]);
        ring.slots[ring.index] = m_OpenFence;
        ring.index = (ring.index + 1) % ring.slots.size();
    }
    else
        m_OpenFence = Chain(&VideoClipPlayback::OpenJob, this, JobFence());
    m_ChainFence = m_OpenFence; // every later job of this playback follows the open
}

VideoClipPlayback::~VideoClipPlayback()
{
    m_CancelRequested.store(true, std::memory_order_release);
    m_OpenFence.Complete();
    m_ChainFence.Complete();
    m_RewindFence.Complete();
    for (PendingSeek& seek : m_PendingSeeks)
        seek.fence.Complete();
    ReleaseAudioTrackOutputs();
}

void VideoClipPlayback::OpenJob(void* self)
{
    VideoClipPlayback* p = static_cast<VideoClipPlayback*>(self);
    bool opened = false;
    if (!p->m_CancelRequested.load(std::memory_order_acquire))
    {
        ScopedOpenCancelFlag cancel(&p->m_CancelRequested);
        opened = p->m_Media->Open(p->m_Path, p->m_Offset, p->m_Size);
    }
    p->m_OpenRequestBack.store(opened ? 1 : 2, std::memory_order_release);
}

void VideoClipPlayback::FinishOpen()
{
    m_OpenFinished = true;
    const bool opened = m_OpenRequestBack.load(std::memory_order_acquire) == 1;
    if (m_CancelRequested.load(std::memory_order_acquire))
    {
        // Released while opening: the release that waited for the open happens now.
        m_Opened = opened;
        if (!opened)
            m_Media.reset();
        ReleasePlayback(this);
        return;
    }
    if (!opened)
    {
        m_Media.reset();
        m_Status = 2;
        return;
    }
    m_Opened = true;
    m_FrameRate = m_Media->GetAttributes().frameRate;
    m_FrameCount = m_Media->GetFrameCount();
    // Pictures are decoded into the output's pool and uploaded from it into the target texture.
    m_Output = std::make_unique<VideoMediaMemoryOutput>(m_Media.get(), m_ConvertOnGpu, int64_t(m_PoolSize));
    m_Output->InitTextures();
    m_TrackSettings.assign(GetAudioTrackCount(), AudioTrackSettings());
    for (uint16_t t = 0; t < GetAudioTrackCount(); ++t)
        SetupAudioTrack(t);
}

double VideoClipPlayback::GetDuration() const
{
    return m_FrameRate > 0.0 ? double(m_FrameCount) / m_FrameRate : 0.0;
}

float VideoClipPlayback::GetFrameRate() const
{
    return m_Opened ? float(m_FrameRate) : 30.0f;
}

int64_t VideoClipPlayback::GetFrameCount() const
{
    return m_FrameCount;
}

double VideoClipPlayback::GetTime() const
{
    const double t = m_Clock.GetPresentationTime();
    const double d = GetDuration();
    if (d <= 0.0)
        return 0.0;
    return m_Loop ? std::fmod(t, d) : std::min(t, d - std::ldexp(1.0, -52));
}

double VideoClipPlayback::LastFrameTime() const
{
    return m_FrameRate > 0.0 ? double(std::max<int64_t>(m_FrameCount - 1, 0)) / m_FrameRate : 0.0;
}

bool VideoClipPlayback::IsReady() const
{
    const bool enoughFrames = !m_Ready.empty() || (m_EndOfStream && !m_Loop);
    return m_Opened && m_PendingSeekTime < 0.0 && m_PendingSeeks.empty() && enoughFrames;
}

uint16_t VideoClipPlayback::GetAudioTrackCount() const
{
    return m_Opened ? uint16_t(m_Media->GetAttributes().audioTracks.size()) : 0;
}

uint16_t VideoClipPlayback::GetAudioChannelCount(uint16_t track) const
{
    return track < GetAudioTrackCount() ? m_Media->GetAttributes().audioTracks[track].channels : 0;
}

uint32_t VideoClipPlayback::GetAudioSampleRate(uint16_t track) const
{
    return track < GetAudioTrackCount() ? m_Media->GetAttributes().audioTracks[track].sampleRate : 0;
}

float VideoClipPlayback::GetDirectAudioVolume(uint16_t track) const
{
    return track < m_TrackSettings.size() ? m_TrackSettings[track].volume : 0.0f;
}

void VideoClipPlayback::SetDirectAudioVolume(uint16_t track, float volume)
{
    if (track < m_TrackSettings.size())
        m_TrackSettings[track].volume = volume;
}

bool VideoClipPlayback::GetDirectAudioMute(uint16_t track) const
{
    return track < m_TrackSettings.size() && m_TrackSettings[track].muted;
}

void VideoClipPlayback::SetDirectAudioMute(uint16_t track, bool mute)
{
    if (track < m_TrackSettings.size())
        m_TrackSettings[track].muted = mute;
}

void VideoClipPlayback::SetLoop(bool loop)
{
    const double now = GetTime();
    const bool was = m_Loop;
    m_Loop = loop;
    if (loop)
        m_EndOfStream = false; // a clip decoded to its end before looping was asked goes on
    const double d = GetDuration();
    if (was && !loop && d > 0.0)
    {
        // Frames decoded ahead carry the passes already played; the clip's time starts again.
        for (ReadyFrame& f : m_Ready)
            f.time = std::fmod(f.time, d);
        m_DecodedUntil = std::fmod(m_DecodedUntil, d);
        m_LoopOffset = 0.0;
        if (m_Output != nullptr)
        {
            VideoFramePool& pool = m_Output->GetPool();
            std::lock_guard<std::recursive_mutex> lock(pool.GetMutex());
            for (VideoClipImage* f = pool.First(); f != nullptr; f = pool.Next(f))
                f->loopOffset = 0.0;
        }
        m_Clock.SetPresentationTime(std::fmod(now, d));
    }
}

void VideoClipPlayback::SetPlaybackRate(float rate)
{
    if (rate < 0.0f || double(rate) == m_Clock.GetRate())
        return;
    for (AudioTrackOutput& output : m_AudioOutputs)
        if (output.provider)
            output.provider->SetSpeed(rate);
    const double current = m_Loop ? m_Clock.GetPresentationTime() : GetTime();
    m_Clock.SetPresentationTime(current);
    m_Clock.SetRate(rate);
}

void VideoClipPlayback::Stop()
{
    // The media starts again from its beginning, behind whatever still runs for it.
    m_Ready.clear();
    m_DecodedUntil = 0.0;
    m_LoopOffset = 0.0;
    m_EndOfStream = false;
    m_LastSeenTime = -1.0;
    m_ResetFrameIndex = true;
    FlushPictures();
    if (m_Opened)
        m_RewindRequested = true;
}

void VideoClipPlayback::SetupAudioTrack(uint16_t track)
{
    const uint16_t channels = GetAudioChannelCount(track);
    const uint32_t rate = GetAudioSampleRate(track);
    const bool decoded = channels != 0 && rate != 0 && IsAudioTrackEnabled(track);
    if (m_Opened)
        m_Media->SetAudioTrackEnabled(track, decoded);
    if (decoded)
        CreateAudioTrackOutput(track, channels, rate);
}

// ---- seeking and stepping ----

void VideoClipPlayback::SeekToTime(SeekCallback callback, void* user, double seconds)
{
    if (!m_Opened)
        return; // no media: ignored, callback included
    const auto toFrame = [this](double t) { return int64_t(t * m_FrameRate + 0.5); };
    const int64_t current = toFrame(GetTime());
    const int64_t target = toFrame(seconds);
    m_CatchUpSeek = false;
    const double d = GetDuration();
    const int loops = d > 0.0 ? int(m_Clock.GetPresentationTime() / d) : 0;
    if (current == target)
    {
        m_Clock.SetPresentationTime(d * loops + seconds);
        if (callback != nullptr)
            callback(user);
        return;
    }
    ClearAudioSamples();
    if (target == current + 1)
    {
        StepForward();
        m_Clock.SetPresentationTime(d * loops + seconds);
        if (callback != nullptr)
            callback(user);
        return;
    }
    m_Generation.fetch_add(1, std::memory_order_acq_rel); // queued jobs become void
    m_SeekCallback = callback;
    m_SeekUser = user;
    m_PendingSeekTime = std::max(0.0, std::min(seconds, LastFrameTime()));
    std::atomic_thread_fence(std::memory_order_release);
}

void VideoClipPlayback::SeekToFrame(int64_t frame, SeekCallback callback, void* user)
{
    if (m_Opened && m_FrameRate > 0.0)
        SeekToTime(callback, user, double(frame) / m_FrameRate);
}

void VideoClipPlayback::StepForward()
{
    if (!m_Opened)
        return;
    const double fps = m_FrameRate;
    const int64_t next = int64_t(fps * GetTime() + 0.5) + 1;
    if (next >= GetFrameCount())
        return;
    const double t = m_Clock.GetPresentationTime() + (fps == 0.0 ? 0.0 : 1.0 / fps);
    // The frames being passed are let go.
    const double halfFrame = fps > 0.0 ? 0.5 / fps : 0.0;
    while (m_Ready.size() > 1 && m_Ready.front().time + halfFrame < t)
        m_Ready.pop_front();
    if (!m_Ready.empty())
        ReleasePicturesBefore(m_Ready.front().time);
    m_Clock.SetPresentationTime(t);
}

void VideoClipPlayback::SeekJob(void* data)
{
    std::unique_ptr<SeekJobRecord> record(static_cast<SeekJobRecord*>(data));
    if (record->counter->load(std::memory_order_acquire) != record->generation)
        return;
    VideoMedia* media = record->media;
    const auto started = std::chrono::steady_clock::now();
    // Through the clip's cues; a clip without them is read again from its start.
    bool ok = media->Seek(record->time, record->tolerance);
    if (!ok)
        ok = media->Rewind() && media->SkipFrames(media->TimeToFrame(record->time));
    media->AddSeekTimeSample(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    // The sound of the frames passed over is not played.
    std::vector<float> discard;
    for (uint16_t t = 0; t < media->GetAttributes().audioTracks.size(); ++t)
    {
        discard.clear();
        media->ReadAudioSamples(t, discard);
    }
    record->result->store(ok ? 1 : 0, std::memory_order_release);
}

void VideoClipPlayback::RewindJob(void* self)
{
    VideoClipPlayback* p = static_cast<VideoClipPlayback*>(self);
    p->m_Media->Rewind();
    std::vector<float> discard;
    for (uint16_t t = 0; t < p->m_Media->GetAttributes().audioTracks.size(); ++t)
    {
        discard.clear();
        p->m_Media->ReadAudioSamples(t, discard);
    }
}

void VideoClipPlayback::CompleteSeeks()
{
    size_t done = 0;
    while (done < m_PendingSeeks.size())
    {
        if (s_WaitForJobs)
            m_PendingSeeks[done].fence.Complete();
        if (!IsJobFenceDone(m_PendingSeeks[done].fence))
            break;
        ++done;
    }
    if (done == 0)
        return;
    const double time = m_PendingSeeks[done - 1].time;
    if (time != -1.0)
    {
        m_LastSeenTime = -1.0;
        m_ResetFrameIndex = true;
        m_Clock.SetPresentationTime(time);
    }
    for (size_t i = 0; i < done; ++i)
    {
        PendingSeek seek = std::move(m_PendingSeeks.front());
        m_PendingSeeks.pop_front();
        if (seek.callback != nullptr)
            seek.callback(seek.user);
    }
}

void VideoClipPlayback::CheckLoopPoint()
{
    if (!m_Opened)
        return;
    const bool skip = GetSkipOnDrop();
    const double fps = m_FrameRate;
    const double t = skip ? GetTime() : std::max(fps > 0.0 ? double(GetLastPresentedFrameIndex()) / fps : 0.0, 0.0);
    double end = GetDuration() - std::ldexp(1.0, -52);
    if (!skip && fps > 0.0)
        end = double(int64_t(end * fps + 0.5) - 1) / fps; // the time of the last frame
    // The ready frames carry the passes already played, so the queue handles the loop itself.
    const bool handlesLoop = true;
    bool reached = false;
    if (m_Loop)
        reached = ((skip || handlesLoop) && t < m_LastSeenTime) || (!skip && t >= end && t != m_LastSeenTime);
    else if (t >= end && t != m_LastSeenTime)
    {
        PausePlayback();
        reached = true;
    }
    m_LastSeenTime = t;
    if (reached && m_LoopPoint != nullptr)
        m_LoopPoint(m_User);
}

// ---- decoding and presenting ----

uint32_t VideoClipPlayback::GetFreeSlotCount() const
{
    if (!m_Opened || !IsJobFenceDone(m_ChainFence) || (m_EndOfStream && !m_Loop))
        return 0;
    return m_Ready.size() < m_PoolSize ? uint32_t(m_PoolSize - m_Ready.size()) : 0;
}

void VideoClipPlayback::MoveDecodedAudio()
{
    for (uint16_t t = 0; t < m_AudioOutputs.size(); ++t)
    {
        const SampleProviderRef& provider = m_AudioOutputs[t].provider;
        if (!provider || provider->GetChannelCount() == 0)
            continue;
        // Only what fits: the rest stays with the media until the next frame.
        const uint32_t free = provider->GetFreeSampleFrameCount();
        if (free == 0)
            continue;
        m_AudioScratch.resize(size_t(free) * provider->GetChannelCount());
        if (m_Media->ReadAudioSamples(t, m_AudioScratch) && !m_AudioScratch.empty())
            provider->QueueSampleFrames(m_AudioScratch.data(), uint32_t(m_AudioScratch.size() / provider->GetChannelCount()));
    }
}

void VideoClipPlayback::DecodeAhead(uint32_t frames)
{
    const double d = GetDuration();
    for (uint32_t i = 0; i < frames && !m_EndOfStream; ++i)
    {
        FrameInfo info;
        if (!DecodeNext(info))
        {
            m_FrameCount = m_Media->GetFrameCount(); // the end corrects the count
            if (!m_Loop || d <= 0.0)
            {
                m_EndOfStream = true;
                break;
            }
            // The next pass of a looping clip follows this one on the time line.
            m_LoopOffset += GetDuration();
            if (!m_Media->Rewind() || !DecodeNext(info))
            {
                m_EndOfStream = true;
                break;
            }
        }
        m_Ready.push_back(ReadyFrame{info.index, m_LoopOffset + info.time});
        m_DecodedUntil = m_LoopOffset + info.time + (m_FrameRate > 0.0 ? 1.0 / m_FrameRate : 0.0);
        MoveDecodedAudio();
    }
}

bool VideoClipPlayback::DecodeNext(FrameInfo& info)
{
    // A frame goes into a free pool frame; with none free (every frame waits to be shown or for
    // the render thread) only its place on the time line is kept.
    VideoClipImage* frame = m_Output != nullptr ? m_Output->GetPool().Claim() : nullptr;
    if (frame == nullptr)
        return m_Media->DecodeNextFrame(&info);
    VideoFramePool& pool = m_Output->GetPool();
    const bool ok = m_Output->IsYUV() ? m_Media->DecodeFrameYUV(&frame->main, &frame->u, &frame->v, &info)
                                      : m_Media->DecodeFrame(&frame->main, &info);
    if (!ok)
    {
        pool.Abandon(frame);
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(pool.GetMutex());
    frame->time = info.time;
    frame->loopOffset = m_LoopOffset; // the same sum as the ready queue's time
    frame->frameIndex = info.index;
    frame->ready = 1;
    return true;
}

void VideoClipPlayback::ReleasePicturesBefore(double t)
{
    if (m_Output == nullptr)
        return;
    VideoFramePool& pool = m_Output->GetPool();
    std::lock_guard<std::recursive_mutex> lock(pool.GetMutex());
    VideoClipImage* last = nullptr;
    for (VideoClipImage* f = pool.First(); f != nullptr && f->ready != 0 && f->GetTime() < t; f = pool.Next(f))
        last = f;
    if (last != nullptr)
        pool.ReleaseUpTo(last, false);
}

void VideoClipPlayback::FlushPictures()
{
    if (m_Output == nullptr)
        return;
    // Behind the jobs that may still decode into the pool.
    JobFence flushed;
    m_Output->Flush(flushed, m_ChainFence);
    m_ChainFence = flushed;
    if (s_WaitForJobs)
        m_ChainFence.Wait();
}

bool VideoClipPlayback::PresentAt(Texture* texture, int64_t& frameIndex, double t)
{
    if (!m_Opened)
        return false;
    if ((m_PendingSeekTime >= 0.0 || !m_PendingSeeks.empty()) && !m_CatchUpSeek)
        return false; // nothing is shown while a caller's seek runs
    // The latest frame due at t; the frames before it were dropped.
    size_t due = 0;
    while (due < m_Ready.size() && m_Ready[due].time <= t)
        ++due;
    if (due == 0)
        return false;
    frameIndex = m_Ready[due - 1].index;
    m_Ready.erase(m_Ready.begin(), m_Ready.begin() + ptrdiff_t(due));
    if (m_Output != nullptr)
    {
        FrameSelectionContext context;
        context.skipOnDrop = m_SkipOnDrop;
        context.playing = IsPlaying();
        context.looping = m_Loop;
        context.effectiveRate = m_Clock.GetRate();
        context.frameRate = m_FrameRate;
        context.duration = GetDuration();
        context.seekPending = m_PendingSeekTime >= 0.0 || !m_PendingSeeks.empty();
        VideoClipImage* frame = nullptr;
        double catchUpTarget = -1.0;
        if (m_Output->SelectFrame(context, frame, t, catchUpTarget))
        {
            int64_t shown = -1;
            if (texture != nullptr)
                m_Output->PresentFrame(texture, frame, true, false, shown);
            else
                m_Output->GetPool().ReleaseUpTo(frame, false);
        }
        if (catchUpTarget >= 0.0)
        {
            // Decoding fell behind the clock: the media skips ahead while the clock runs on.
            m_CatchUpSeek = true;
            m_PendingSeekTime = catchUpTarget;
        }
    }
    return true;
}

bool VideoClipPlayback::UpdateTexture(Texture* texture, int64_t& frameIndex)
{
    return PresentAt(texture, frameIndex, m_Clock.GetPresentationTime());
}

bool VideoClipPlayback::UpdateTextureNextFrame(Texture* texture, int64_t& frameIndex)
{
    if (!m_Opened || m_PendingSeekTime >= 0.0 || !m_PendingSeeks.empty() || m_Ready.empty())
        return false;
    const double first = m_Ready.front().time;
    double t = first;
    if (m_Clock.GetState() == kClockPaused)
    {
        if (!m_ResetFrameIndex)
            return false; // the frame shown stays
    }
    else
        t = std::min(m_Clock.GetPresentationTime(), first);
    const bool presented = PresentAt(texture, frameIndex, t);
    if (presented)
        m_ResetFrameIndex = false;
    return presented;
}

// ---- the manager's work and the per-frame update ----

void VideoClipPlayback::ScheduleJobs()
{
    if (!m_Opened)
        return;
    bool seekScheduled = false;
    if (m_PendingSeekTime >= 0.0)
    {
        // Frames and sound decoded before the seek are of the old place.
        m_Ready.clear();
        FlushPictures();
        m_EndOfStream = false;
        m_LoopOffset = 0.0;
        m_DecodedUntil = m_PendingSeekTime;
        ClearAudioSamples();
        const uint32_t generation = m_Generation.fetch_add(1, std::memory_order_acq_rel) + 1;
        PendingSeek seek;
        seek.callback = m_SeekCallback;
        seek.user = m_SeekUser;
        seek.time = m_CatchUpSeek ? -1.0 : m_PendingSeekTime;
        seek.result = std::make_unique<std::atomic<uint8_t>>(0);
        // A catch-up seek may land within the frames the playback rate passes in one step.
        const double tolerance = m_CatchUpSeek ? double(GetEffectivePlaybackRate()) : 0.0;
        auto* record = new SeekJobRecord{m_Media.get(), m_PendingSeekTime, generation, &m_Generation, seek.result.get(), tolerance};
        m_CatchUpSeek = false;
        m_PendingSeekTime = -1.0;
        m_SeekCallback = nullptr;
        m_SeekUser = nullptr;
        m_ChainFence = Chain(&VideoClipPlayback::SeekJob, record, m_ChainFence);
        seek.fence = m_ChainFence;
        m_PendingSeeks.push_back(std::move(seek));
        seekScheduled = true;
    }
    if (m_RewindRequested)
    {
        m_ChainFence = Chain(&VideoClipPlayback::RewindJob, this, m_ChainFence);
        m_RewindFence = m_ChainFence;
        m_RewindRequested = false;
    }
    if (m_OpenJob != nullptr)
    {
        m_ChainFence = Chain(m_OpenJob, m_User, m_ChainFence);
        m_OpenJob = nullptr;
    }
    if (s_WaitForJobs)
        m_ChainFence.Wait();
    (void)seekScheduled;
    // Decoding shares the media with the chain's jobs: it runs once they are done.
    const uint32_t free = GetFreeSlotCount();
    if (free > 0)
        DecodeAhead(free);
}

void VideoClipPlayback::QueueClose(std::atomic<int>* pending, void (*closed)(VideoClipPlayback*))
{
    m_Generation.fetch_add(1, std::memory_order_acq_rel);
    m_CancelRequested.store(true, std::memory_order_release);
    m_ClosePending = pending;
    m_Closed = closed;
    m_ChainFence = Chain(&VideoClipPlayback::CloseJob, this, m_ChainFence);
}

void VideoClipPlayback::CloseJob(void* self)
{
    VideoClipPlayback* p = static_cast<VideoClipPlayback*>(self);
    if (p->m_Opened && p->m_Media != nullptr)
        p->m_Media->Close();
    p->m_Closed(p);
}

void VideoClipPlayback::Update()
{
    if (!m_Opened && !m_OpenFinished && m_Status == 0)
    {
        if (s_WaitForJobs || !m_Remote)
            m_OpenFence.Complete(); // a local open is quick: its playback is ready in its first update
        if (!IsJobFenceDone(m_OpenFence))
            return;
        const bool cancelled = m_CancelRequested.load(std::memory_order_acquire);
        FinishOpen();
        if (cancelled)
            return; // released
    }
    VideoPlayback::Update();
    if (!m_Opened)
        return;
    if (s_WaitForJobs)
        m_ChainFence.Wait();
    CompleteSeeks();
    CheckLoopPoint();
    if (IsJobFenceDone(m_ChainFence))
    {
        if (GetSkipOnDrop() && IsPlaying())
        {
            // Frames nobody presented in time make room for the next ones.
            const double t = m_Clock.GetPresentationTime();
            while (m_Ready.size() > 1 && m_Ready[1].time <= t)
                m_Ready.pop_front();
            if (!m_Ready.empty())
                ReleasePicturesBefore(m_Ready.front().time);
        }
        // Sound decoded before the providers had room follows as they drain.
        MoveDecodedAudio();
    }
}
} // namespace video
