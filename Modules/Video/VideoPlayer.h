#pragma once
// The video player component: plays a video clip asset or a URL on a game object, owns one
// playback at a time (made and released through the playback manager), routes every audio track
// into audio sources, straight to the audio engine or to scripts, and tells scripts what happens
// through queued events. The video manager drives every active player once per frame and keeps the
// reference clock players may follow.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Modules/Video/VideoPlayback.h"
#include "Runtime/BaseClasses/Behaviour.h"

class AudioSource;

namespace video
{
class VideoClip;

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

enum VideoTimeReference : int32_t
{
    kTimeReferenceFreerun = 0,
    kTimeReferenceInternal = 1, // the video manager's reference clock
    kTimeReferenceExternal = 2, // the player's own reference clock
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
    // Without a playback, or while preparing, the time is kept and applied once prepared (without
    // the callback).
    void SeekToTime(SeekCallback callback, void* user, double seconds);
    bool IsPrepared() const { return m_Prepared && !m_Preparing; }
    bool IsPlaying() const;
    bool HasSource() const;
    void SetTargetAudioSource(uint16_t track, AudioSource* source);
    void SetPlaybackSpeed(float speed);
    void SetUrl(const std::string& url);
    void SetClip(VideoClip* clip);
    VideoClip* GetClip() const;
    void SetDataSource(int32_t source);
    void SetRenderMode(int32_t mode);
    void SetAspectRatio(int32_t ratio) { m_AspectRatio = ratio; }
    void SetSkipOnDrop(bool skip);
    void SetControlledAudioTrackCount(uint16_t count);
    // Seconds: the playback's time (or the last presented frame's without skipping); 0 without one.
    double GetTime() const;
    float GetFrameRate() const;
    int64_t GetFrameCount() const;
    // The seek-completed event as a seek callback (user: the player).
    static void SeekCompletedEvent(void* user) { SeekCompleted(user); }
    // The player's own reference (time reference 2); scripts and tests move it.
    VideoReferenceClock& GetOwnReferenceClock() { return m_ReferenceClock; }

    // From the video manager, once per frame.
    void Update() override;
    VideoPlayback* GetPlayback() const { return m_Playback; }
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

    PPtr<VideoClip> m_VideoClip;
    // Settings of the picture's target, kept for the stored form.
    StoredReference m_TargetCamera, m_TargetTexture, m_TargetMaterialRenderer;
    float m_TargetCameraAlpha = 1.0f;
    int32_t m_TargetCamera3DLayout = 0;
    int32_t m_TimeReference = kTimeReferenceFreerun;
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
    void QueueScriptEvent(uint32_t method, std::string text = std::string(), int64_t frame = 0, double seconds = 0.0);
    void FlushScriptEvents();
    static void LoopPointReached(void* user);
    static void FrameDropped(void* user, int64_t dropped);
    static void ClockResynced(void* user, double seconds);
    static void SeekCompleted(void* user);
    void Invoke(const ScriptEvent& e);

    VideoPlayback* m_Playback = nullptr; // released through the playback manager
    bool m_Prepared = false;
    bool m_FirstFrameShown = false;
    bool m_Preparing = false;
    bool m_StartWhenPrepared = false;
    double m_PendingSeekTime = -1.0;
    VideoReferenceClock m_ReferenceClock;
    bool m_Permissions[3] = {true, true, false};
    friend class VideoManager; // grants and withdraws the application's permission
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
    // Paused: every player's application permission is withdrawn (and its playback paused);
    // resumed: every player plays again where its other permissions allow.
    void SetApplicationPaused(bool paused);
    bool IsApplicationPaused() const { return m_ApplicationPaused; }
    // The reference clock follows real time; then every player, by index (a player may leave the
    // list while it updates); then the playback manager's work.
    void Update();
    size_t GetPlayerCount() const { return m_Players.size(); }
    const VideoReferenceClock& GetReferenceClock() const { return m_ReferenceClock; }

private:
    std::vector<VideoPlayer*> m_Players;
    double m_LastRealTime = -1.0;
    VideoReferenceClock m_ReferenceClock;
    bool m_ApplicationPaused = false;
};
} // namespace video

// Binds the video classes before the class registry is built.
void BindVideoClasses();
// Called once by the player's start-up list: the classes and the player-loop entry.
void RegisterVideoModule();
// Called once the script runtime exists.
void RegisterVideoInternalCalls();
