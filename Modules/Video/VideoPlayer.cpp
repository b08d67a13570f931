#include "Modules/Video/VideoPlayer.h"

#include <algorithm>

#include "Modules/Audio/AudioManager.h"
#include "Modules/Audio/AudioSource.h"
#include "Modules/Video/VideoClip.h"
#include "Modules/Video/VideoPlayback.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerStartupList.h"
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
    if (std::find(m_Players.begin(), m_Players.end(), player) == m_Players.end())
        m_Players.push_back(player);
}

void VideoManager::RemoveVideoPlayer(VideoPlayer* player)
{
    m_Players.erase(std::remove(m_Players.begin(), m_Players.end(), player), m_Players.end());
}

void VideoManager::Update()
{
    for (size_t i = 0; i < m_Players.size(); ++i)
        m_Players[i]->Update();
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
const char* const kVideoClipReference = "PPtr<VideoClip>";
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
    TransferStoredReference<kVideoClipReference>(transfer, m_VideoClip, "m_VideoClip");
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
    OnSourceChanged(false);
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
    m_VideoClip = StoredReference();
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

bool VideoPlayer::HasSource() const
{
    // No clip assets exist in this build: a player plays its URL.
    return m_DataSource == kVideoSourceUrl && !m_Url.empty();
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
    m_Playback = CreatePlayback(m_Url, &VideoPlayer::LoopPointReached, this);
    if (m_Playback == nullptr)
    {
        m_Preparing = false;
        ReportError(0);
        return;
    }
    ConfigureAudioOutputs();
    m_Prepared = false;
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
    if (m_Playback == nullptr || m_Playback->IsPlaying())
        return;
    if (!m_Looping)
    {
        const int64_t frame = int64_t(m_Playback->GetTime() * m_Playback->GetFrameRate() + 0.5);
        if (frame >= m_Playback->GetFrameCount() - 1 && m_Playback->GetFrameCount() > 0)
        {
            // Playing at the end starts again from the beginning.
            m_Playback->StopPlayback();
        }
    }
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
}

void VideoPlayer::Stop()
{
    m_Permissions[2] = false;
    if (m_Playback != nullptr)
    {
        std::unique_ptr<VideoPlayback> playback = std::move(m_Playback);
        m_Prepared = false;
        m_Preparing = false;
        playback->StopPlayback();
    }
}

void VideoPlayer::Update()
{
    if (m_Playback == nullptr)
    {
        FlushScriptEvents(); // an error while opening leaves no playback behind
        return;
    }
    bool justPrepared = false;
    if (!m_Prepared && m_Playback->IsReady())
    {
        m_Prepared = true;
        justPrepared = true;
    }
    if (const int32_t status = m_Playback->GetStatus(); status != 0)
    {
        ReportError(status);
        Stop();
        FlushScriptEvents();
        return;
    }
    if (justPrepared)
    {
        QueueScriptEvent(kVideo_VideoPlayer_InvokePrepareCompletedCallback_Internal);
        OnPrepared();
    }
    if (m_Playback != nullptr)
        m_Playback->Update();
    FlushScriptEvents();
}

void VideoPlayer::QueueScriptEvent(uint32_t method, std::string text)
{
    ScriptEvent e;
    e.method = method;
    e.text = std::move(text);
    m_ScriptEvents.push_back(std::move(e));
}

void VideoPlayer::FlushScriptEvents()
{
    // A handler may queue more events (or destroy this player's playback): the length is read
    // again after each call, and events queued meanwhile run in this same flush.
    for (size_t i = 0; i < m_ScriptEvents.size(); ++i)
    {
        const ScriptEvent e = m_ScriptEvents[i];
        Scripting::MethodPtr method = GetVideoScriptingClasses().GetMethod(e.method);
        Scripting::ObjectPtr self = method != nullptr ? Scripting::ScriptingWrapperFor(this) : nullptr;
        if (self == nullptr)
            continue;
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
    m_ScriptEvents.clear();
}

void VideoPlayer::OnPrepared()
{
    m_Preparing = false;
    ApplyPlaybackSettings();
    if (m_StartWhenPrepared)
        Play(2);
}

void VideoPlayer::ApplyPlaybackSettings()
{
    if (m_Playback == nullptr)
        return;
    m_Playback->ChangePlaybackRate(m_PlaybackSpeed);
    m_Playback->SetLoop(m_Looping);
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
    if (source != nullptr)
    {
        // One source plays one track: it leaves any other track first.
        for (int32_t& id : m_TargetAudioSources)
            if (id == source->GetInstanceID())
                id = 0;
    }
    if (track >= m_TargetAudioSources.size())
        m_TargetAudioSources.resize(size_t(track) + 1, 0);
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
    QueueScriptEvent(kVideo_VideoPlayer_InvokeLoopPointReachedCallback_Internal);
    if (!m_Looping)
    {
        m_Permissions[2] = false;
        if (m_Playback != nullptr)
            m_Playback->PausePlayback();
        m_StartWhenPrepared = false;
    }
}

void VideoPlayer::LoopPointReached(void* user)
{
    static_cast<VideoPlayer*>(user)->OnLoopPointReached();
}

void VideoPlayer::ReportError(int32_t code)
{
    std::string message = "VideoPlayer cannot play ";
    if (m_DataSource == kVideoSourceUrl)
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
}

void UpdateVideoEntry()
{
    if (video::VideoManager* manager = video::VideoManager::Get())
        manager->Update();
}

void InitializeVideoModule()
{
    SetPlayerLoopSlot(kPlayerLoop_PreUpdate_UpdateVideo, &UpdateVideoEntry);
}

void CleanupVideoModule()
{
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
#undef VIDEO_ICALL
}
