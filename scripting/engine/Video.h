#pragma once
// The script side of video ("VivovEngine.VideoModule.dll"): the video player's commands, each a
// forwarder to its internal call, its events, the clip asset and the settings' enumerations.

#include <cstdint>

#include "platform/managed/Delegate.h"
#include "scripting/engine/Audio.h"
#include "scripting/engine/CoreTypes.h"
#include "scripting/engine/GameObject.h"

namespace VivovEngine::Video
{
enum class VideoRenderMode : int32_t
{
    CameraFarPlane = 0,
    CameraNearPlane = 1,
    RenderTexture = 2,
    MaterialOverride = 3,
    APIOnly = 4,
};
enum class Video3DLayout : int32_t
{
    No3D = 0,
    SideBySide3D = 1,
    OverUnder3D = 2,
};
enum class VideoAspectRatio : int32_t
{
    NoScaling = 0,
    FitVertically = 1,
    FitHorizontally = 2,
    FitInside = 3,
    FitOutside = 4,
    Stretch = 5,
};
enum class VideoTimeSource : int32_t
{
    AudioDSPTimeSource = 0,
    GameTimeSource = 1,
};
enum class VideoTimeReference : int32_t
{
    Freerun = 0,
    InternalTime = 1,
    ExternalTime = 2,
};
enum class VideoSource : int32_t
{
    VideoClip = 0,
    Url = 1,
};
enum class VideoAudioOutputMode : int32_t
{
    None = 0,
    AudioSource = 1,
    Direct = 2,
    APIOnly = 3,
};

// The imported movie asset.
class VideoClip : public Object
{
public:
    using Super = Object;
};

class VideoPlayer : public Behaviour
{
public:
    using Super = Behaviour;
    using EventHandler = Managed::DelegateOf<void(VideoPlayer*)>;
    using ErrorEventHandler = Managed::DelegateOf<void(VideoPlayer*, Managed::String*)>;
    using FrameReadyEventHandler = Managed::DelegateOf<void(VideoPlayer*, int64_t)>;
    using TimeEventHandler = Managed::DelegateOf<void(VideoPlayer*, double)>;

    void Prepare();
    bool isPrepared();
    void Play();
    void Pause();
    void Stop();
    bool isPlaying();
    void set_source(VideoSource value);
    void set_clip(VideoClip* value);
    void set_renderMode(VideoRenderMode value);
    void set_aspectRatio(VideoAspectRatio value);
    // Seeks; the seekCompleted event follows when the seek is done.
    void set_time(double seconds);
    void set_skipOnDrop(bool value);
    void SetTargetAudioSource(uint16_t trackIndex, VivovEngine::AudioSource* source);

    // Script events, raised by the engine at the end of the player's update.
    EventHandler* prepareCompleted = nullptr;
    EventHandler* loopPointReached = nullptr;
    EventHandler* started = nullptr;
    EventHandler* frameDropped = nullptr;
    ErrorEventHandler* errorReceived = nullptr;
    EventHandler* seekCompleted = nullptr;
    TimeEventHandler* clockResyncOccurred = nullptr;
    FrameReadyEventHandler* frameReady = nullptr;

    // The engine's entry points, one per event.
    static void InvokePrepareCompletedCallback_Internal(VideoPlayer* source);
    static void InvokeFrameReadyCallback_Internal(VideoPlayer* source, int64_t frameIdx);
    static void InvokeLoopPointReachedCallback_Internal(VideoPlayer* source);
    static void InvokeStartedCallback_Internal(VideoPlayer* source);
    static void InvokeFrameDroppedCallback_Internal(VideoPlayer* source);
    static void InvokeErrorReceivedCallback_Internal(VideoPlayer* source, Managed::String* errorStr);
    static void InvokeSeekCompletedCallback_Internal(VideoPlayer* source);
    static void InvokeClockResyncOccurredCallback_Internal(VideoPlayer* source, double seconds);
};
} // namespace VivovEngine::Video

namespace VivovEngine::Experimental::Video
{
// The script type of a video clip in a playable graph.
struct VideoClipPlayable
{
    Playables::PlayableHandle m_Handle;
};
} // namespace VivovEngine::Experimental::Video

namespace VivovEngine
{
// Defines the video classes in the script runtime (once).
void RegisterVideoClasses();
} // namespace VivovEngine
