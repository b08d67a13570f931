#include "Modules/Video/VideoPlayback.h"

#include <algorithm>
#include <cmath>

#include "Modules/Audio/AudioMixer.h"
#include "Modules/Audio/AudioSource.h"
#include "Modules/Video/VideoDataProvider.h"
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

// Decoding runs this many frames ahead of the clock.
constexpr double kLookaheadFrames = 20.0;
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

// ---- the clip clock ----

double VideoClipPresentationClock::GetTimeAtRate(double rate) const
{
    if (m_Source == nullptr)
        return 0.0;
    if (rate == 0.0)
        return m_HeldTime;
    switch (m_State)
    {
    case kClockPaused: return (m_PauseSource - m_StartSource) * rate;
    case kClockPlaying: return (SourceTime() - m_StartSource) * rate;
    default: return 0.0;
    }
}

void VideoClipPresentationClock::SetRate(double rate)
{
    if (rate < 0.0 || rate == m_Rate)
        return;
    const double now = GetPresentationTime();
    m_Rate = rate;
    SetPresentationTime(now);
}

void VideoClipPresentationClock::Start()
{
    const VideoClockState previous = m_State;
    m_State = kClockPlaying;
    m_SeekPending = false;
    if (previous == kClockStopped)
        m_StartSource = SourceTime();
    else if (previous == kClockPaused)
        m_StartSource += SourceTime() - m_PauseSource;
}

void VideoClipPresentationClock::Pause()
{
    if (m_State == kClockPaused)
        return;
    const VideoClockState previous = m_State;
    m_State = kClockPaused;
    m_PauseSource = SourceTime();
    if (previous == kClockStopped)
        m_StartSource = m_PauseSource;
}

void VideoClipPresentationClock::Stop()
{
    m_State = kClockStopped;
    m_HeldTime = 0.0;
}

void VideoClipPresentationClock::SetPresentationTime(double t)
{
    m_SeekPending = false;
    if (m_Rate == 0.0)
    {
        m_HeldTime = t;
        return;
    }
    const double base = m_State == kClockPaused ? m_PauseSource : SourceTime();
    m_StartSource = base - t / m_Rate;
}

void VideoClipPresentationClock::SetSourceClock(const VideoSourceClock* source)
{
    const double now = GetPresentationTime();
    m_Source = source;
    SetPresentationTime(now);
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

void VideoPlayback::ChangePlaybackRate(float rate)
{
    SetPlaybackRate(rate);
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
}

// ---- the clip playback ----

VideoClipPlayback::VideoClipPlayback(const std::string& path, uint64_t offset, uint64_t size, int32_t kind,
                                     LoopPointCallback loopPoint, void* user)
    : m_LoopPoint(loopPoint), m_User(user)
{
    if (kind == kMediaKindUndetermined)
        kind = MediaKindFromPath(path);
    m_Media = CreateMedia(kind);
    if (m_Media == nullptr)
    {
        m_Status = 2;
        return;
    }
    // Opened at once on the calling thread: the media reads a local file window.
    if (!m_Media->Open(path, offset, size))
    {
        m_Media.reset();
        m_Status = 2;
        return;
    }
    m_Opened = true;
    m_TrackSettings.resize(GetAudioTrackCount());
}

VideoClipPlayback::~VideoClipPlayback()
{
    ReleaseAudioTrackOutputs();
}

double VideoClipPlayback::GetDuration() const
{
    const double rate = GetFrameRate();
    return rate > 0.0 ? double(GetFrameCount()) / rate : 0.0;
}

float VideoClipPlayback::GetFrameRate() const
{
    return m_Media != nullptr ? float(m_Media->GetAttributes().frameRate) : 0.0f;
}

int64_t VideoClipPlayback::GetFrameCount() const
{
    return m_Media != nullptr ? m_Media->GetFrameCount() : 0;
}

double VideoClipPlayback::GetTime() const
{
    const double t = m_Clock.GetPresentationTime();
    const double duration = GetDuration();
    if (duration <= 0.0)
        return t;
    return m_Loop ? std::fmod(t, duration) : std::min(t, duration);
}

uint16_t VideoClipPlayback::GetAudioTrackCount() const
{
    return m_Media != nullptr ? uint16_t(m_Media->GetAttributes().audioTracks.size()) : 0;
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

void VideoClipPlayback::SetPlaybackRate(float rate)
{
    if (rate < 0.0f || double(rate) == m_Clock.GetRate())
        return;
    for (AudioTrackOutput& output : m_AudioOutputs)
        if (output.provider)
            output.provider->SetSpeed(rate);
    m_Clock.SetRate(rate);
}

void VideoClipPlayback::Stop()
{
    m_DecodedUntil = 0.0;
    m_LoopOffset = 0.0;
    m_EndOfStream = false;
    m_LoopPointReported = false;
    if (m_Media != nullptr)
        m_Media->Rewind();
}

void VideoClipPlayback::SetupAudioTrack(uint16_t track)
{
    const uint16_t channels = GetAudioChannelCount(track);
    const uint32_t rate = GetAudioSampleRate(track);
    const bool decoded = channels != 0 && rate != 0 && IsAudioTrackEnabled(track);
    if (m_Media != nullptr)
        m_Media->SetAudioTrackEnabled(track, decoded);
    if (decoded)
        CreateAudioTrackOutput(track, channels, rate);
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

void VideoClipPlayback::DecodeAhead()
{
    const double fps = GetFrameRate();
    if (fps <= 0.0)
        return;
    const double until = m_Clock.GetPresentationTime() + kLookaheadFrames / fps;
    while (!m_EndOfStream && m_DecodedUntil < until)
    {
        FrameInfo info;
        if (!m_Media->DecodeNextFrame(&info))
        {
            if (!m_Loop)
            {
                m_EndOfStream = true;
                break;
            }
            // The next pass of a looping clip starts where this one ended.
            m_LoopOffset += GetDuration();
            m_Media->Rewind();
            if (!m_Media->DecodeNextFrame(&info))
            {
                m_EndOfStream = true;
                break;
            }
        }
        m_DecodedUntil = m_LoopOffset + info.time + 1.0 / fps;
        MoveDecodedAudio();
    }
}

void VideoClipPlayback::CheckLoopPoint()
{
    const double t = GetTime();
    const double duration = GetDuration();
    const bool wrapped = m_Loop && t < m_LastSeenTime;
    const bool ended = !m_Loop && duration > 0.0 && t >= duration && !m_LoopPointReported;
    m_LastSeenTime = t;
    if (wrapped || ended)
    {
        m_LoopPointReported = ended;
        if (m_LoopPoint != nullptr)
            m_LoopPoint(m_User);
    }
}

void VideoClipPlayback::Update()
{
    VideoPlayback::Update();
    if (!m_Opened || m_Media == nullptr)
        return;
    if (IsPlaying())
    {
        DecodeAhead();
        // Sound decoded before the providers had room follows as they drain.
        MoveDecodedAudio();
        CheckLoopPoint();
    }
}

// ---- the playback manager ----

std::unique_ptr<VideoPlayback> CreatePlayback(const std::string& url, LoopPointCallback loopPoint, void* user)
{
    const int32_t kind = MediaKindFromPath(url);
    if (kind != kMediaKindWebM && kind != kMediaKindUndetermined)
        return nullptr; // the platform's playback kinds: none on this host
    return std::make_unique<VideoClipPlayback>(VideoPathFromUrl(url), 0, 0, kind, loopPoint, user);
}
} // namespace video
