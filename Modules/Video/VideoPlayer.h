#pragma once
// The video player component: plays a clip file named by its URL on a game object, owns one
// playback at a time, and routes every audio track into audio sources, straight to the audio engine
// or to scripts. The video manager drives every active player once per frame. This build presents
// no pictures (no render targets): what it plays is the sound of a clip.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/Behaviour.h"

class AudioSource;

namespace video
{
class VideoPlayback;

enum VideoAudioOutputMode : int32_t
{
    kAudioOutputNone = 0,
    kAudioOutputAudioSource = 1,
    kAudioOutputDirect = 2,
    kAudioOutputAPIOnly = 3,
};

enum VideoSource : int32_t
{
    kVideoSourceClip = 0,
    kVideoSourceUrl = 1,
};

class VideoPlayer : public Behaviour
{
    DECLARE_NATIVE_CLASS(VideoPlayer, Behaviour, VideoPlayer)
public:
    explicit VideoPlayer(MemLabelId label);
    ~VideoPlayer() override;

    void AddToManager() override;
    void RemoveFromManager() override;
    void CleanupBeforeDestroy() override;
    void CheckConsistency() override;
    // The defaults of a new player, fitted to its game object: it plays through the game object's
    // audio source when there is one, else straight to the audio engine.
    void ResetWithSmartDefaults() override;

    // Permission 2 is the scripts'.
    void Prepare();
    void Play(int permission = 2);
    void Pause(int permission = 2);
    void Stop();
    bool IsPrepared() const { return m_Prepared && !m_Preparing; }
    bool IsPlaying() const;
    bool HasSource() const;
    void SetTargetAudioSource(uint16_t track, AudioSource* source);
    void SetPlaybackSpeed(float speed);
    void SetUrl(const std::string& url);
    void SetControlledAudioTrackCount(uint16_t count);

    // From the video manager, once per frame.
    void Update() override;
    VideoPlayback* GetPlayback() const { return m_Playback.get(); }
    // The text of the last error (without a script event queue it is logged).
    const std::string& GetLastError() const { return m_LastError; }

    // The stored form (the Behaviour part, then every setting in its stored order).
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // A stored reference to an object of a kind this build does not load (clip assets, render
    // targets): kept as stored.
    struct StoredReference
    {
        int32_t m_FileID = 0;
        int64_t m_PathID = 0;
    };

    // Settings kept for the stored form; this build presents no pictures and plays no clip assets.
    StoredReference m_VideoClip, m_TargetCamera, m_TargetTexture, m_TargetMaterialRenderer;
    float m_TargetCameraAlpha = 1.0f;
    int32_t m_TargetCamera3DLayout = 0;
    int32_t m_TimeReference = 0;
    std::string m_TargetMaterialProperty; // empty: none
    int32_t m_RenderMode = 5;
    int32_t m_AspectRatio = 2;
    bool m_FrameReadyEventEnabled = false;

    // Settings this build plays by.
    int32_t m_DataSource = kVideoSourceClip;
    std::string m_Url;
    float m_PlaybackSpeed = 1.0f;
    int32_t m_AudioOutputMode = kAudioOutputAudioSource;
    std::vector<int32_t> m_TargetAudioSources; // instance IDs, 0 = none
    std::vector<float> m_DirectAudioVolumes;
    std::vector<bool> m_EnabledAudioTracks;
    std::vector<bool> m_DirectAudioMutes;
    uint16_t m_ControlledAudioTrackCount = 0;
    bool m_PlayOnAwake = true;
    bool m_SkipOnDrop = true;
    bool m_Looping = false;
    bool m_WaitForFirstFrame = true;

private:
    void ConfigureAudioOutputs();
    void ApplyPlaybackSettings();
    void OnPrepared();
    void OnLoopPointReached();
    void OnSourceChanged(bool stop);
    void ReportError(int32_t code);
    void ResizeTrackArrays(uint16_t count);
    // Script events wait in a queue and reach scripts, in order, at the end of the update.
    struct ScriptEvent
    {
        uint32_t method; // index into the video module's script class table
        std::string text;
        int64_t frame = 0;
        double seconds = 0.0;
    };
    void QueueScriptEvent(uint32_t method, std::string text = std::string());
    void FlushScriptEvents();
    static void LoopPointReached(void* user);

    std::unique_ptr<VideoPlayback> m_Playback;
    bool m_Prepared = false;
    bool m_Preparing = false;
    bool m_StartWhenPrepared = false;
    bool m_Permissions[3] = {true, true, false};
    std::string m_LastError;
    std::vector<ScriptEvent> m_ScriptEvents;
};

// The players that are active and enabled, driven by Update.
class VideoManager
{
public:
    static VideoManager* Get();
    void AddVideoPlayer(VideoPlayer* player);
    void RemoveVideoPlayer(VideoPlayer* player);
    // Every player, by index (a player may leave the list while it updates).
    void Update();
    size_t GetPlayerCount() const { return m_Players.size(); }

private:
    std::vector<VideoPlayer*> m_Players;
};
} // namespace video

// Binds the video classes before the class registry is built.
void BindVideoClasses();
// Called once by the player's start-up list: the classes and the player-loop entry.
void RegisterVideoModule();
// Called once the script runtime exists.
void RegisterVideoInternalCalls();
