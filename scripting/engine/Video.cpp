// The script-side video player: forwarders to the video internal calls.

#include "scripting/engine/Video.h"

#include <mutex>

#include "platform/managed/Registration.h"
#include "scripting/engine/Bindings.h"

using Managed::ManagedObject;

namespace VivovEngine::Video
{
void VideoPlayer::Prepare() { Bound<"VivovEngine.Video.VideoPlayer::Prepare()", void (*)(ManagedObject*)>()(this); }
bool VideoPlayer::isPrepared()
{
    return Bound<"VivovEngine.Video.VideoPlayer::get_isPrepared()", bool (*)(ManagedObject*)>()(this);
}
void VideoPlayer::Play() { Bound<"VivovEngine.Video.VideoPlayer::Play()", void (*)(ManagedObject*)>()(this); }
void VideoPlayer::Pause() { Bound<"VivovEngine.Video.VideoPlayer::Pause()", void (*)(ManagedObject*)>()(this); }
void VideoPlayer::Stop() { Bound<"VivovEngine.Video.VideoPlayer::Stop()", void (*)(ManagedObject*)>()(this); }
bool VideoPlayer::isPlaying()
{
    return Bound<"VivovEngine.Video.VideoPlayer::get_isPlaying()", bool (*)(ManagedObject*)>()(this);
}
void VideoPlayer::set_source(VideoSource value)
{
    Bound<"VivovEngine.Video.VideoPlayer::set_source(VivovEngine.Video.VideoSource)", void (*)(ManagedObject*, int32_t)>()(
        this, int32_t(value));
}
void VideoPlayer::set_clip(VideoClip* value)
{
    Bound<"VivovEngine.Video.VideoPlayer::set_clip(VivovEngine.Video.VideoClip)", void (*)(ManagedObject*, ManagedObject*)>()(this,
                                                                                                                          value);
}
void VideoPlayer::set_renderMode(VideoRenderMode value)
{
    Bound<"VivovEngine.Video.VideoPlayer::set_renderMode(VivovEngine.Video.VideoRenderMode)", void (*)(ManagedObject*, int32_t)>()(
        this, int32_t(value));
}
void VideoPlayer::set_aspectRatio(VideoAspectRatio value)
{
    Bound<"VivovEngine.Video.VideoPlayer::set_aspectRatio(VivovEngine.Video.VideoAspectRatio)", void (*)(ManagedObject*, int32_t)>()(
        this, int32_t(value));
}
void VideoPlayer::set_time(double seconds)
{
    Bound<"VivovEngine.Video.VideoPlayer::set_time(System.Double)", void (*)(ManagedObject*, double)>()(this, seconds);
}
void VideoPlayer::set_skipOnDrop(bool value)
{
    Bound<"VivovEngine.Video.VideoPlayer::set_skipOnDrop(System.Boolean)", void (*)(ManagedObject*, bool)>()(this, value);
}
void VideoPlayer::SetTargetAudioSource(uint16_t trackIndex, VivovEngine::AudioSource* source)
{
    Bound<"VivovEngine.Video.VideoPlayer::SetTargetAudioSource(System.UInt16,VivovEngine.AudioSource)",
          void (*)(ManagedObject*, uint16_t, ManagedObject*)>()(this, trackIndex, source);
}

namespace
{
template<class D, class... A>
void Raise(D* handlers, A... args)
{
    if (handlers != nullptr)
        handlers->Invoke(args...);
}
} // namespace

void VideoPlayer::InvokePrepareCompletedCallback_Internal(VideoPlayer* source) { Raise(source->prepareCompleted, source); }
void VideoPlayer::InvokeFrameReadyCallback_Internal(VideoPlayer* source, int64_t frameIdx) { Raise(source->frameReady, source, frameIdx); }
void VideoPlayer::InvokeLoopPointReachedCallback_Internal(VideoPlayer* source) { Raise(source->loopPointReached, source); }
void VideoPlayer::InvokeStartedCallback_Internal(VideoPlayer* source) { Raise(source->started, source); }
void VideoPlayer::InvokeFrameDroppedCallback_Internal(VideoPlayer* source) { Raise(source->frameDropped, source); }
void VideoPlayer::InvokeErrorReceivedCallback_Internal(VideoPlayer* source, Managed::String* errorStr)
{
    Raise(source->errorReceived, source, errorStr);
}
void VideoPlayer::InvokeSeekCompletedCallback_Internal(VideoPlayer* source) { Raise(source->seekCompleted, source); }
void VideoPlayer::InvokeClockResyncOccurredCallback_Internal(VideoPlayer* source, double seconds)
{
    Raise(source->clockResyncOccurred, source, seconds);
}
} // namespace VivovEngine::Video

namespace VivovEngine
{
void RegisterVideoClasses()
{
    static std::once_flag s_Once;
    std::call_once(s_Once, [] {
        using namespace Managed;
        using namespace Video;
        Image* image = CreateImage("VivovEngine.VideoModule.dll");
        DefineEnum<VideoRenderMode>(image, "VivovEngine.Video", "VideoRenderMode")
            .Value("CameraFarPlane", VideoRenderMode::CameraFarPlane)
            .Value("CameraNearPlane", VideoRenderMode::CameraNearPlane)
            .Value("RenderTexture", VideoRenderMode::RenderTexture)
            .Value("MaterialOverride", VideoRenderMode::MaterialOverride)
            .Value("APIOnly", VideoRenderMode::APIOnly);
        DefineEnum<Video3DLayout>(image, "VivovEngine.Video", "Video3DLayout")
            .Value("No3D", Video3DLayout::No3D)
            .Value("SideBySide3D", Video3DLayout::SideBySide3D)
            .Value("OverUnder3D", Video3DLayout::OverUnder3D);
        DefineEnum<VideoAspectRatio>(image, "VivovEngine.Video", "VideoAspectRatio")
            .Value("NoScaling", VideoAspectRatio::NoScaling)
            .Value("FitVertically", VideoAspectRatio::FitVertically)
            .Value("FitHorizontally", VideoAspectRatio::FitHorizontally)
            .Value("FitInside", VideoAspectRatio::FitInside)
            .Value("FitOutside", VideoAspectRatio::FitOutside)
            .Value("Stretch", VideoAspectRatio::Stretch);
        DefineEnum<VideoTimeSource>(image, "VivovEngine.Video", "VideoTimeSource")
            .Value("AudioDSPTimeSource", VideoTimeSource::AudioDSPTimeSource)
            .Value("GameTimeSource", VideoTimeSource::GameTimeSource);
        DefineEnum<VideoTimeReference>(image, "VivovEngine.Video", "VideoTimeReference")
            .Value("Freerun", VideoTimeReference::Freerun)
            .Value("InternalTime", VideoTimeReference::InternalTime)
            .Value("ExternalTime", VideoTimeReference::ExternalTime);
        DefineEnum<VideoSource>(image, "VivovEngine.Video", "VideoSource")
            .Value("VideoClip", VideoSource::VideoClip)
            .Value("Url", VideoSource::Url);
        DefineEnum<VideoAudioOutputMode>(image, "VivovEngine.Video", "VideoAudioOutputMode")
            .Value("None", VideoAudioOutputMode::None)
            .Value("AudioSource", VideoAudioOutputMode::AudioSource)
            .Value("Direct", VideoAudioOutputMode::Direct)
            .Value("APIOnly", VideoAudioOutputMode::APIOnly);
        DefineClass<VideoClip>(image, "VivovEngine.Video", "VideoClip").Sealed();
        DefineValueType<Experimental::Video::VideoClipPlayable>(image, "VivovEngine.Experimental.Video", "VideoClipPlayable")
            .Field("m_Handle", &Experimental::Video::VideoClipPlayable::m_Handle, kFieldPrivate);
        DefineClass<VideoPlayer>(image, "VivovEngine.Video", "VideoPlayer")
            .Sealed()
            .Method("Prepare", &VideoPlayer::Prepare)
            .Method("get_isPrepared", &VideoPlayer::isPrepared)
            .Method("Play", &VideoPlayer::Play)
            .Method("Pause", &VideoPlayer::Pause)
            .Method("Stop", &VideoPlayer::Stop)
            .Method("get_isPlaying", &VideoPlayer::isPlaying)
            .Method("set_source", &VideoPlayer::set_source)
            .Method("set_clip", &VideoPlayer::set_clip)
            .Method("set_renderMode", &VideoPlayer::set_renderMode)
            .Method("set_aspectRatio", &VideoPlayer::set_aspectRatio)
            .Method("set_time", &VideoPlayer::set_time)
            .Method("set_skipOnDrop", &VideoPlayer::set_skipOnDrop)
            .Method("SetTargetAudioSource", &VideoPlayer::SetTargetAudioSource)
            .Field("prepareCompleted", &VideoPlayer::prepareCompleted)
            .Field("loopPointReached", &VideoPlayer::loopPointReached)
            .Field("started", &VideoPlayer::started)
            .Field("frameDropped", &VideoPlayer::frameDropped)
            .Field("errorReceived", &VideoPlayer::errorReceived)
            .Field("seekCompleted", &VideoPlayer::seekCompleted)
            .Field("clockResyncOccurred", &VideoPlayer::clockResyncOccurred)
            .Field("frameReady", &VideoPlayer::frameReady)
            .StaticMethod("InvokePrepareCompletedCallback_Internal", &VideoPlayer::InvokePrepareCompletedCallback_Internal, kMethodPrivate)
            .StaticMethod("InvokeFrameReadyCallback_Internal", &VideoPlayer::InvokeFrameReadyCallback_Internal, kMethodPrivate)
            .StaticMethod("InvokeLoopPointReachedCallback_Internal", &VideoPlayer::InvokeLoopPointReachedCallback_Internal, kMethodPrivate)
            .StaticMethod("InvokeStartedCallback_Internal", &VideoPlayer::InvokeStartedCallback_Internal, kMethodPrivate)
            .StaticMethod("InvokeFrameDroppedCallback_Internal", &VideoPlayer::InvokeFrameDroppedCallback_Internal, kMethodPrivate)
            .StaticMethod("InvokeErrorReceivedCallback_Internal", &VideoPlayer::InvokeErrorReceivedCallback_Internal, kMethodPrivate)
            .StaticMethod("InvokeSeekCompletedCallback_Internal", &VideoPlayer::InvokeSeekCompletedCallback_Internal, kMethodPrivate)
            .StaticMethod("InvokeClockResyncOccurredCallback_Internal", &VideoPlayer::InvokeClockResyncOccurredCallback_Internal,
                          kMethodPrivate);
    });
}
} // namespace VivovEngine
