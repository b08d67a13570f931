#include "Modules/Video/VideoPlayer.h"

#include <algorithm>

#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioSource.h"
#include "Modules/Video/VideoClip.h"
#include "Modules/Video/VideoPlayback.h"
#include "Modules/Video/VideoPlaybackMgr.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerStartupList.h"
#include "Runtime/Time/TimeManager.h"
#include "Runtime/Utilities/GlobalCallbacks.h"
#include "Runtime/Scripting/BindingConventions.h"
#include "Runtime/Scripting/FeatureModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/InternalCallRegistry.h"
#include "Runtime/Scripting/StaticModules.h"
#include "Runtime/Utilities/Word.h"
#include "serialization/ObjectTransferRegistration.h"

namespace video
{
namespace
{
VideoManager* g_Manager = nullptr;
} // namespace

// ---- the manager ----

VideoManager* VideoManager::Get()
{
    return g_Manager;
}

void VideoManager::AddVideoPlayer(VideoPlayer* player)
{
    if (player == nullptr || std::find(m_Players.begin(), m_Players.end(), player) != m_Players.end())
    {
        WarningString("VideoManager::AddVideoPlayer() : Invalid VideoPlayer");
        return;
    }
    player->m_Permissions[1] = !m_ApplicationPaused;
    m_Players.push_back(player);
}

void VideoManager::RemoveVideoPlayer(VideoPlayer* player)
{
    auto it = std::find(m_Players.begin(), m_Players.end(), player);
    if (it != m_Players.end())
        m_Players.erase(it);
}

void VideoManager::SetApplicationPaused(bool paused)
{
    for (size_t i = 0; i < m_Players.size(); ++i)
    {
        if (paused)
            m_Players[i]->Pause(1);
        else
            m_Players[i]->Play(1);
    }
    m_ApplicationPaused = paused;
}

void VideoManager::Update()
{
    TimeManager* time = GetTimeManagerPtr();
    const double now = time != nullptr ? time->GetRealtime() : 0.0;
    if (m_LastRealTime < 0.0)
        m_LastRealTime = now;
    m_ReferenceClock.Advance(now - m_LastRealTime);
    m_LastRealTime = now;
    for (size_t i = 0; i < m_Players.size(); ++i)
        m_Players[i]->Update();
    UpdatePlaybacks();
}

// ---- the component ----

namespace
{
// The stored form of a reference this build keeps as stored, under its reference type's name.
template<const char* const& Name>
struct StoredReferenceField
{
    VideoPlayer::StoredReference& value;
    static const char* GetTypeString() { return Name; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value.m_FileID, "m_FileID");
        transfer.Transfer(value.m_PathID, "m_PathID");
    }
};
const char* const kCameraReference = "PPtr<Camera>";
const char* const kRenderTextureReference = "PPtr<RenderTexture>";
const char* const kRendererReference = "PPtr<Renderer>";

template<const char* const& Name, class TransferFunction>
void TransferStoredReference(TransferFunction& transfer, VideoPlayer::StoredReference& value, const char* name)
{
    StoredReferenceField<Name> field{value};
    transfer.Transfer(field, name);
}

// A string setting held as text: stored as an engine string.
template<class TransferFunction>
void TransferText(TransferFunction& transfer, std::string& value, const char* name)
{
    core::string stored(value.c_str());
    transfer.Transfer(stored, name);
    if (transfer.IsReading())
        value = stored.c_str();
}

template<class T, class TransferFunction>
void TransferList(TransferFunction& transfer, std::vector<T>& value, const char* name)
{
    dynamic_array<T> stored(kMemTempAlloc);
    for (const T v : value)
        stored.push_back(v);
    transfer.Transfer(stored, name);
    if (transfer.IsReading())
        value.assign(stored.begin(), stored.end());
}
} // namespace

template<class TransferFunction>
void VideoPlayer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_VideoClip, "m_VideoClip");
    transfer.Transfer(m_TargetCameraAlpha, "m_TargetCameraAlpha");
    transfer.Transfer(m_TargetCamera3DLayout, "m_TargetCamera3DLayout");
    TransferStoredReference<kCameraReference>(transfer, m_TargetCamera, "m_TargetCamera");
    TransferStoredReference<kRenderTextureReference>(transfer, m_TargetTexture, "m_TargetTexture");
    transfer.Transfer(m_TimeReference, "m_TimeReference");
    TransferStoredReference<kRendererReference>(transfer, m_TargetMaterialRenderer, "m_TargetMaterialRenderer");
    // An unset property is stored under the unset name, which reads back as unset.
    std::string property = m_TargetMaterialProperty.empty() ? std::string("<noninit>") : m_TargetMaterialProperty;
    TransferText(transfer, property, "m_TargetMaterialProperty");
    if (transfer.IsReading() && property != "<noninit>")
        m_TargetMaterialProperty = property;
    transfer.Transfer(m_RenderMode, "m_RenderMode");
    transfer.Transfer(m_AspectRatio, "m_AspectRatio");
    transfer.Transfer(m_DataSource, "m_DataSource");
    transfer.Transfer(m_PlaybackSpeed, "m_PlaybackSpeed");
    transfer.Transfer(m_AudioOutputMode, "m_AudioOutputMode");
    {
        dynamic_array<PPtr<AudioSource>> sources(kMemTempAlloc);
        for (int32_t id : m_TargetAudioSources)
            sources.push_back(PPtr<AudioSource>(id));
        transfer.Transfer(sources, "m_TargetAudioSources");
        if (transfer.IsReading())
        {
            m_TargetAudioSources.clear();
            for (const PPtr<AudioSource>& source : sources)
                m_TargetAudioSources.push_back(source.GetInstanceID());
        }
    }
    TransferList(transfer, m_DirectAudioVolumes, "m_DirectAudioVolumes");
    TransferText(transfer, m_Url, "m_Url");
    TransferList(transfer, m_EnabledAudioTracks, "m_EnabledAudioTracks");
    transfer.Align();
    TransferList(transfer, m_DirectAudioMutes, "m_DirectAudioMutes");
    transfer.Align();
    transfer.Transfer(m_ControlledAudioTrackCount, "m_ControlledAudioTrackCount");
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
    transfer.Transfer(m_SkipOnDrop, "m_SkipOnDrop");
    transfer.Transfer(m_Looping, "m_Looping");
    transfer.Transfer(m_WaitForFirstFrame, "m_WaitForFirstFrame");
    transfer.Transfer(m_FrameReadyEventEnabled, "m_FrameReadyEventEnabled");
}

VideoPlayer::VideoPlayer(MemLabelId label) : Behaviour(label) {}

VideoPlayer::~VideoPlayer() = default;

void VideoPlayer::AddToManager()
{
    if (g_Manager != nullptr)
        g_Manager->AddVideoPlayer(this);
    if (GetEnabled() && GetGameObject() != nullptr && GetGameObject()->IsActive())
    {
        OnSourceChanged(false);
        ApplyPlaybackSettings();
    }
}

void VideoPlayer::RemoveFromManager()
{
    Stop();
    if (g_Manager != nullptr)
        g_Manager->RemoveVideoPlayer(this);
}

void VideoPlayer::CleanupBeforeDestroy()
{
    Stop();
    Super::CleanupBeforeDestroy();
}

void VideoPlayer::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_DataSource == kVideoSourceUrl)
        m_ControlledAudioTrackCount = std::min<uint16_t>(m_ControlledAudioTrackCount, 64);
    else if (VideoClip* clip = GetClip())
        m_ControlledAudioTrackCount = clip->GetAudioTrackCount();
    ResizeTrackArrays(m_ControlledAudioTrackCount);
    const size_t first = m_Url.find_first_not_of(" \t");
    m_Url = first == std::string::npos ? std::string() : m_Url.substr(first, m_Url.find_last_not_of(" \t") - first + 1);
}

void VideoPlayer::ResetWithSmartDefaults()
{
    Stop();
    m_PlaybackSpeed = 1.0f;
    m_TargetCameraAlpha = 1.0f;
    m_TargetCamera3DLayout = 0;
    m_AspectRatio = 2;
    m_VideoClip = PPtr<VideoClip>();
    m_Url.clear();
    m_DataSource = kVideoSourceClip;
    m_TargetCamera = StoredReference();
    m_TargetTexture = StoredReference();
    m_TargetMaterialRenderer = StoredReference();
    m_TargetMaterialProperty = "_MainTex";
    m_Looping = false;
    m_FrameReadyEventEnabled = false;
    m_PlayOnAwake = true;
    m_WaitForFirstFrame = true;
    m_SkipOnDrop = true;
    m_ControlledAudioTrackCount = 1;
    m_EnabledAudioTracks.assign(1, true);
    m_TargetAudioSources.assign(1, 0);
    m_DirectAudioVolumes.assign(1, 1.0f);
    m_DirectAudioMutes.assign(1, false);
    GameObject* go = GetGameObject();
    if (go == nullptr)
    {
        m_AudioOutputMode = kAudioOutputAudioSource;
        m_RenderMode = 4;
        return;
    }
    // Pictures go to the game object's renderer, else a render texture, else its camera.
    if (go->QueryComponentByType(&NativeType::Renderer) != nullptr)
        m_RenderMode = 3;
    else
        m_RenderMode = go->QueryComponentByType(&NativeType::Camera) == nullptr ? 2 : 0;
    if (Vivov::Component* source = go->QueryComponentByType(&NativeType::AudioSource))
    {
        m_AudioOutputMode = kAudioOutputAudioSource;
        m_TargetAudioSources[0] = source->GetInstanceID();
    }
    else
        m_AudioOutputMode = kAudioOutputDirect;
}

void VideoPlayer::ResizeTrackArrays(uint16_t count)
{
    m_EnabledAudioTracks.resize(count, true);
    m_TargetAudioSources.resize(count, 0);
    m_DirectAudioVolumes.resize(count, 1.0f);
    m_DirectAudioMutes.resize(count, false);
}

void VideoPlayer::SetControlledAudioTrackCount(uint16_t count)
{
    m_ControlledAudioTrackCount = count;
    CheckConsistency();
}

VideoClip* VideoPlayer::GetClip() const
{
    return m_VideoClip.Dereference();
}

bool VideoPlayer::HasSource() const
{
    return (m_DataSource == kVideoSourceClip && GetClip() != nullptr) || (m_DataSource == kVideoSourceUrl && !m_Url.empty());
}

bool VideoPlayer::IsPlaying() const
{
    return m_Playback != nullptr && m_Playback->IsPlaying();
}

void VideoPlayer::Prepare()
{
    if (!IsAddedToManager())
    {
        WarningStringObject("Cannot Prepare a disabled VideoPlayer", GetInstanceID());
        return;
    }
    if (m_Playback != nullptr || !HasSource())
        return;
    m_Preparing = true;
    VideoClip* clip = m_DataSource == kVideoSourceClip ? GetClip() : nullptr;
    if (clip != nullptr)
    {
        const StreamedResource& resource = clip->m_ExternalResources;
        m_Playback = CreatePlaybackForClip(resource.m_Source.c_str(), clip->m_OriginalPath.c_str(), resource.m_Offset,
                                           resource.m_Size, clip->m_Format, true, clip->m_HasSplitAlpha, nullptr,
                                           &VideoPlayer::LoopPointReached, this, false);
    }
    else if (m_DataSource == kVideoSourceUrl && !m_Url.empty())
        m_Playback = CreatePlayback(m_Url, true, nullptr, &VideoPlayer::LoopPointReached, this, false);
    if (m_Playback == nullptr)
    {
        m_Preparing = false;
        ReportError(0);
        return;
    }
    m_Playback->SetFrameDroppedCallback(&VideoPlayer::FrameDropped, this);
    m_Playback->SetSkipOnDrop(m_SkipOnDrop);
    m_SkipOnDrop = m_Playback->GetSkipOnDrop();
    if (!m_SkipOnDrop && !m_Playback->CanSetSkipOnDrop())
        m_SkipOnDrop = true;
    const VideoReferenceClock* reference = nullptr;
    if (m_TimeReference == kTimeReferenceInternal && g_Manager != nullptr)
        reference = &g_Manager->GetReferenceClock();
    else if (m_TimeReference == kTimeReferenceExternal)
        reference = &m_ReferenceClock;
    m_Playback->SetReferenceClock(reference, &VideoPlayer::ClockResynced, this);
    ConfigureAudioOutputs();
    m_Prepared = false;
    m_FirstFrameShown = false;
    m_StartWhenPrepared = false;
}

void VideoPlayer::Play(int permission)
{
    if (!IsAddedToManager())
    {
        WarningStringObject("Cannot Play a disabled VideoPlayer", GetInstanceID());
        return;
    }
    if (permission >= 0 && permission <= 2)
    {
        m_Permissions[permission] = true;
        if (permission == 2)
            Prepare();
    }
    if (!(m_Permissions[0] && m_Permissions[1] && m_Permissions[2]))
    {
        if (m_Playback != nullptr)
            m_Playback->PausePlayback();
        return;
    }
    if (m_Playback != nullptr && m_Playback->IsPlaying())
        return;
    if (!m_Looping)
    {
        // Playing at the end starts again from the beginning. Before the frame count is known
        // there is no end to be at (a time set before playing stays where it was set).
        const int64_t frame = int64_t(GetTime() * GetFrameRate() + 0.5);
        const int64_t count = GetFrameCount();
        if (count > 0 && frame >= count - 1)
            SeekToTime(&VideoPlayer::SeekCompleted, this, 0.0);
    }
    if (m_Playback == nullptr)
        return;
    if (IsPrepared() || !m_WaitForFirstFrame)
    {
        m_Playback->StartPlayback();
        QueueScriptEvent(kVideo_VideoPlayer_InvokeStartedCallback_Internal);
    }
    else
        m_StartWhenPrepared = true;
}

void VideoPlayer::Pause(int permission)
{
    if (permission >= 0 && permission <= 2)
        m_Permissions[permission] = false;
    if (m_Playback != nullptr)
        m_Playback->PausePlayback();
    m_StartWhenPrepared = false;
    m_PendingSeekTime = -1.0;
}

void VideoPlayer::Stop()
{
    m_Permissions[2] = false;
    if (m_Playback != nullptr)
    {
        VideoPlayback* playback = m_Playback;
        m_Playback = nullptr;
        m_Prepared = false;
        m_FirstFrameShown = false;
        m_Preparing = false;
        playback->StopPlayback();
        ReleasePlayback(playback);
    }
    m_PendingSeekTime = -1.0;
}

void VideoPlayer::SeekToTime(SeekCallback callback, void* user, double seconds)
{
    if (m_Playback == nullptr || m_Preparing)
    {
        m_PendingSeekTime = seconds;
        return;
    }
    m_Playback->RequestSeekToTime(callback, user, seconds);
    m_PendingSeekTime = -1.0;
}

double VideoPlayer::GetTime() const
{
    if (m_Playback == nullptr)
        return 0.0;
    if (m_SkipOnDrop)
        return m_Playback->GetTime();
    const double rate = m_Playback->GetFrameRate();
    return rate > 0.0 ? std::max(0.0, double(m_Playback->GetLastPresentedFrameIndex()) / rate) : 0.0;
}

float VideoPlayer::GetFrameRate() const
{
    if (m_Playback != nullptr && m_Playback->IsLoaded() && m_Playback->GetFrameRate() > 0.0f)
        return m_Playback->GetFrameRate();
    if (m_DataSource == kVideoSourceClip)
        if (VideoClip* clip = GetClip())
            return float(clip->m_FrameRate);
    return 0.0f;
}

int64_t VideoPlayer::GetFrameCount() const
{
    if (m_Playback != nullptr && m_Playback->IsLoaded() && m_Playback->GetFrameCount() != 0)
        return m_Playback->GetFrameCount();
    if (m_DataSource == kVideoSourceClip)
        if (VideoClip* clip = GetClip())
            return int64_t(clip->m_FrameCount);
    return 0;
}

void VideoPlayer::Update()
{
    bool justPrepared = false;
    if (m_Playback != nullptr && !m_Prepared && m_Playback->IsReady())
    {
        m_Prepared = true;
        justPrepared = true;
    }
    if (m_Playback != nullptr)
    {
        if (const int32_t status = m_Playback->GetStatus(); status != 0)
        {
            ReportError(status);
            Stop();
        }
    }
    if (m_Playback != nullptr)
    {
        if (justPrepared)
            OnPrepared();
        else if (m_Prepared && GetEnabled() && GetGameObject() != nullptr && GetGameObject()->IsActive() && m_Playback->IsStarted())
        {
            const int64_t previous = m_Playback->GetLastPresentedFrameIndex();
            int64_t index = -1;
            const bool presented = m_Playback->UpdateFrame(nullptr, index);
            if (presented && !m_FirstFrameShown)
                m_FirstFrameShown = true;
            if (presented && index != previous && m_FrameReadyEventEnabled)
                QueueScriptEvent(kVideo_VideoPlayer_InvokeFrameReadyCallback_Internal, std::string(), index);
        }
    }
    if (m_Playback != nullptr)
        m_Playback->Update();
    FlushScriptEvents();
}

void VideoPlayer::QueueScriptEvent(uint32_t method, std::string text, int64_t frame, double seconds)
{
    ScriptEvent e;
    e.method = method;
    e.text = std::move(text);
    e.frame = frame;
    e.seconds = seconds;
    m_ScriptEvents.push_back(std::move(e));
}

void VideoPlayer::FlushScriptEvents()
{
    // A handler may queue more events: they run in this same flush. A handler may also destroy
    // this player: the events are taken out of the player first, and the flush ends as soon as
    // the player is gone.
    const int32_t id = GetInstanceID();
    std::vector<ScriptEvent> events;
    while (!m_ScriptEvents.empty())
    {
        events.clear();
        events.swap(m_ScriptEvents);
        for (const ScriptEvent& e : events)
        {
            if (InstanceIDMap::Find(id) != this)
                return;
            Invoke(e);
        }
    }
}

void VideoPlayer::Invoke(const ScriptEvent& e)
{
    {
        Scripting::MethodPtr method = GetVideoScriptingClasses().GetMethod(e.method);
        Scripting::ObjectPtr self = method != nullptr ? Scripting::ScriptingWrapperFor(this) : nullptr;
        if (self == nullptr)
            return;
        ScriptingInvocation invocation(method);
        invocation.objectInstanceIDContextForException = GetInstanceID();
        invocation.arguments.AddObject(self);
        if (e.method == kVideo_VideoPlayer_InvokeErrorReceivedCallback_Internal)
            invocation.arguments.AddString(e.text.c_str());
        else if (e.method == kVideo_VideoPlayer_InvokeFrameReadyCallback_Internal)
            invocation.arguments.AddInt64(e.frame);
        else if (e.method == kVideo_VideoPlayer_InvokeClockResyncOccurredCallback_Internal)
            invocation.arguments.AddDouble(e.seconds);
        invocation.Invoke();
    }
}

void VideoPlayer::OnPrepared()
{
    m_Preparing = false;
    ApplyPlaybackSettings();
    if (m_PendingSeekTime >= 0.0)
        SeekToTime(nullptr, nullptr, m_PendingSeekTime); // no seek-completed event for it
    if (m_StartWhenPrepared)
        Play(2);
    QueueScriptEvent(kVideo_VideoPlayer_InvokePrepareCompletedCallback_Internal);
}

void VideoPlayer::ApplyPlaybackSettings()
{
    if (m_Playback == nullptr)
        return;
    m_Playback->ChangePlaybackRate(m_PlaybackSpeed);
    m_Playback->SetLoop(m_Looping);
    m_Playback->SetSkipOnDrop(m_SkipOnDrop);
    for (size_t i = 0; i < m_DirectAudioVolumes.size(); ++i)
    {
        m_Playback->SetDirectAudioVolume(uint16_t(i), m_DirectAudioVolumes[i]);
        m_Playback->SetDirectAudioMute(uint16_t(i), i < m_DirectAudioMutes.size() && m_DirectAudioMutes[i]);
    }
}

void VideoPlayer::ConfigureAudioOutputs()
{
    if (m_Playback == nullptr || m_AudioOutputMode == kAudioOutputNone)
        return;
    AudioManager* audio = GetAudioManagerPtr();
    const bool audioOn = audio != nullptr && !audio->IsAudioDisabled();
    const bool directPossible = audioOn && m_Playback->SupportsDirectAudio();
    int counted = 0;
    for (uint16_t t = 0; t < m_ControlledAudioTrackCount; ++t)
    {
        AudioSource* source = nullptr;
        if (m_AudioOutputMode == kAudioOutputAudioSource && audioOn && t < m_TargetAudioSources.size())
            source = PPtr<AudioSource>(m_TargetAudioSources[t]);
        bool enabled = false;
        if (t < m_EnabledAudioTracks.size() && m_EnabledAudioTracks[t])
        {
            enabled = m_AudioOutputMode == kAudioOutputAudioSource && audioOn
                          ? source != nullptr
                          : (m_AudioOutputMode == kAudioOutputAPIOnly || directPossible);
            ++counted;
        }
        m_Playback->SetAudioTrackOutput(t, enabled, m_AudioOutputMode == kAudioOutputAPIOnly, source);
    }
    if (m_AudioOutputMode == kAudioOutputDirect && counted > 0 && !directPossible)
        WarningStringObject("Direct audio output mode not yet supported for this VideoPlayer backend. Use the AudioSource "
                            "output mode instead.",
                            GetInstanceID());
}

void VideoPlayer::SetTargetAudioSource(uint16_t track, AudioSource* source)
{
    const int32_t id = source != nullptr ? source->GetInstanceID() : 0;
    if (track < m_TargetAudioSources.size() && m_TargetAudioSources[track] == id)
        return;
    if (track >= m_TargetAudioSources.size())
        m_TargetAudioSources.resize(size_t(track) + 1, 0);
    if (source != nullptr)
    {
        // One source plays one track: it leaves the track it served.
        for (int32_t& entry : m_TargetAudioSources)
            if (entry == id)
            {
                entry = 0;
                break;
            }
    }
    if (source != nullptr && source->IsPersistent())
    {
        WarningStringObject("Invalid AudioSource for VideoPlayer. Use an instance of an AudioSource in the scene.",
                            GetInstanceID());
        return;
    }
    m_TargetAudioSources[track] = source != nullptr ? source->GetInstanceID() : 0;
}

void VideoPlayer::SetPlaybackSpeed(float speed)
{
    m_PlaybackSpeed = speed;
    if (m_Playback != nullptr)
        m_Playback->ChangePlaybackRate(speed);
}

void VideoPlayer::SetClip(VideoClip* clip)
{
    if (m_VideoClip == PPtr<VideoClip>(clip))
        return;
    m_VideoClip = PPtr<VideoClip>(clip);
    if (clip != nullptr)
        m_DataSource = kVideoSourceClip;
    OnSourceChanged(true);
    CheckConsistency();
}

void VideoPlayer::SetDataSource(int32_t source)
{
    if (m_DataSource == source)
        return;
    m_DataSource = source;
    OnSourceChanged(true);
}

void VideoPlayer::SetRenderMode(int32_t mode)
{
    if (m_RenderMode == mode)
        return;
    m_RenderMode = mode;
}

void VideoPlayer::SetSkipOnDrop(bool skip)
{
    if (m_Playback != nullptr && !m_Playback->CanSetSkipOnDrop())
        return;
    if (m_Playback != nullptr)
        m_Playback->SetSkipOnDrop(skip);
    m_SkipOnDrop = skip;
}

void VideoPlayer::SetUrl(const std::string& url)
{
    m_Url = url;
    m_DataSource = kVideoSourceUrl;
    CheckConsistency();
    OnSourceChanged(true);
}

void VideoPlayer::OnSourceChanged(bool stop)
{
    if (stop)
        Stop();
    if (IsWorldPlaying() && m_PlayOnAwake && HasSource() && IsAddedToManager())
        Play(2);
}

void VideoPlayer::OnLoopPointReached()
{
    if (!m_Looping)
    {
        m_Permissions[2] = false;
        if (m_Playback != nullptr)
            m_Playback->PausePlayback();
        m_StartWhenPrepared = false;
        m_PendingSeekTime = -1.0;
    }
    QueueScriptEvent(kVideo_VideoPlayer_InvokeLoopPointReachedCallback_Internal);
}

void VideoPlayer::LoopPointReached(void* user)
{
    static_cast<VideoPlayer*>(user)->OnLoopPointReached();
}

void VideoPlayer::FrameDropped(void* user, int64_t dropped)
{
    (void)dropped; // scripts hear that frames were dropped, not how many
    static_cast<VideoPlayer*>(user)->QueueScriptEvent(kVideo_VideoPlayer_InvokeFrameDroppedCallback_Internal);
}

void VideoPlayer::ClockResynced(void* user, double seconds)
{
    static_cast<VideoPlayer*>(user)->QueueScriptEvent(kVideo_VideoPlayer_InvokeClockResyncOccurredCallback_Internal, std::string(),
                                                      0, seconds);
}

void VideoPlayer::SeekCompleted(void* user)
{
    static_cast<VideoPlayer*>(user)->QueueScriptEvent(kVideo_VideoPlayer_InvokeSeekCompletedCallback_Internal);
}

void VideoPlayer::ReportError(int32_t code)
{
    std::string message = "VideoPlayer cannot play ";
    VideoClip* clip = m_DataSource == kVideoSourceClip ? GetClip() : nullptr;
    if (clip != nullptr)
        message += std::string("clip : ") + clip->m_OriginalPath.c_str();
    else if (m_DataSource == kVideoSourceUrl)
        message += "url : " + m_Url;
    if (code != 0)
    {
        message += "\n\n";
        switch (code)
        {
        case 1: message += "Out of memory."; break;
        case 2: message += "Cannot read file."; break;
        case 4: message += "Bad parameters."; break;
        case 5: message += "No data."; break;
        case 6: message += "Bad permissions."; break;
        case 7: message += "Device not available."; break;
        case 8: message += "Resource not availble."; break;
        case 9: message += "Network error."; break;
        default: message += FormatString("Unexpected error code (%d).", code); break;
        }
    }
    m_LastError = message;
    ErrorStringObject(message.c_str(), GetInstanceID());
    QueueScriptEvent(kVideo_VideoPlayer_InvokeErrorReceivedCallback_Internal, message);
}
} // namespace video

// ---- module ----

namespace
{
void VideoPlayerClassInitialize()
{
    if (video::g_Manager == nullptr)
        video::g_Manager = new video::VideoManager();
}

void VideoPlayerClassCleanup()
{
    delete video::g_Manager;
    video::g_Manager = nullptr;
    video::ShutdownPlaybacks();
}

void ApplicationPauseChanged(bool paused)
{
    if (video::VideoManager* manager = video::VideoManager::Get())
        manager->SetApplicationPaused(paused);
}

void UpdateVideoEntry()
{
    if (video::VideoManager* manager = video::VideoManager::Get())
        manager->Update();
}

void InitializeVideoModule()
{
    GetGlobalCallbacks().pauseChanged.Register(&ApplicationPauseChanged);
    SetPlayerLoopSlot(kPlayerLoop_PreUpdate_UpdateVideo, &UpdateVideoEntry);
}

void CleanupVideoModule()
{
    GetGlobalCallbacks().pauseChanged.Unregister(&ApplicationPauseChanged);
    SetPlayerLoopSlot(kPlayerLoop_PreUpdate_UpdateVideo, nullptr);
}

using Scripting::ObjectPtr;
video::VideoPlayer* ScriptPlayer(ObjectPtr self)
{
    return GetSelfOrRaise<video::VideoPlayer>(self);
}
void PlayBinding(ObjectPtr self) { ScriptPlayer(self)->Play(2); }
void PauseBinding(ObjectPtr self) { ScriptPlayer(self)->Pause(2); }
void StopBinding(ObjectPtr self) { ScriptPlayer(self)->Stop(); }
void PrepareBinding(ObjectPtr self) { ScriptPlayer(self)->Prepare(); }
bool IsPreparedBinding(ObjectPtr self) { return ScriptPlayer(self)->IsPrepared(); }
bool IsPlayingBinding(ObjectPtr self) { return ScriptPlayer(self)->IsPlaying(); }
void SetSourceBinding(ObjectPtr self, int32_t source) { ScriptPlayer(self)->SetDataSource(source); }
void SetRenderModeBinding(ObjectPtr self, int32_t mode) { ScriptPlayer(self)->SetRenderMode(mode); }
void SetAspectRatioBinding(ObjectPtr self, int32_t ratio) { ScriptPlayer(self)->SetAspectRatio(ratio); }
void SetSkipOnDropBinding(ObjectPtr self, bool skip) { ScriptPlayer(self)->SetSkipOnDrop(skip); }
template<class T>
T* ObjectArgument(ObjectPtr object, const TypeRecord& type)
{
    Object* o = object != nullptr ? GetCachedPtrFromScriptingWrapper(object) : nullptr;
    return o != nullptr && o->IsDerivedFrom(&type) ? static_cast<T*>(o) : nullptr;
}
void SetClipBinding(ObjectPtr self, ObjectPtr clip)
{
    video::VideoPlayer* player = ScriptPlayer(self);
    player->SetClip(ObjectArgument<video::VideoClip>(clip, NativeType::VideoClip));
}
void SetTimeBinding(ObjectPtr self, double seconds)
{
    video::VideoPlayer* player = ScriptPlayer(self);
    player->SeekToTime(&video::VideoPlayer::SeekCompletedEvent, player, seconds);
}
void SetTargetAudioSourceBinding(ObjectPtr self, uint16_t track, ObjectPtr source)
{
    video::VideoPlayer* player = ScriptPlayer(self);
    player->SetTargetAudioSource(track, ObjectArgument<AudioSource>(source, NativeType::AudioSource));
}
} // namespace

void BindVideoClasses()
{
    NativeClassBinding binding;
    binding.factory = &ProduceNativeObject<video::VideoPlayer>;
    binding.size = sizeof(video::VideoPlayer);
    binding.callbacks.staticInitialize = &VideoPlayerClassInitialize;
    binding.callbacks.cleanup = &VideoPlayerClassCleanup;
    BindNativeClass(NativeType::VideoPlayer, binding);
    RegisterObjectTransfer<video::VideoPlayer>();
    video::BindVideoClipClass();
}

void RegisterVideoModule()
{
    AddPlayerModuleClassBinder(&BindVideoClasses);
    SetStaticModuleCallbacks("Video", &InitializeVideoModule, &CleanupVideoModule);
}

void RegisterVideoInternalCalls()
{
#define VIDEO_ICALL(name, function) AddInternalCall("VivovEngine.Video.VideoPlayer::" name, reinterpret_cast<const void*>(&function))
    VIDEO_ICALL("Play", PlayBinding);
    VIDEO_ICALL("Pause", PauseBinding);
    VIDEO_ICALL("Stop", StopBinding);
    VIDEO_ICALL("Prepare", PrepareBinding);
    VIDEO_ICALL("get_isPrepared", IsPreparedBinding);
    VIDEO_ICALL("get_isPlaying", IsPlayingBinding);
    VIDEO_ICALL("set_source", SetSourceBinding);
    VIDEO_ICALL("set_clip", SetClipBinding);
    VIDEO_ICALL("set_renderMode", SetRenderModeBinding);
    VIDEO_ICALL("set_aspectRatio", SetAspectRatioBinding);
    VIDEO_ICALL("set_time", SetTimeBinding);
    VIDEO_ICALL("set_skipOnDrop", SetSkipOnDropBinding);
    VIDEO_ICALL("SetTargetAudioSource", SetTargetAudioSourceBinding);
#undef VIDEO_ICALL
}
