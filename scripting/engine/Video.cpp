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
} // namespace VivovEngine::Video

namespace VivovEngine
{
void RegisterVideoClasses()
{
    static std::once_flag s_Once;
    std::call_once(s_Once, [] {
        using namespace Managed;
        Image* image = CreateImage("VivovEngine.VideoModule.dll");
        DefineClass<Video::VideoPlayer>(image, "VivovEngine.Video", "VideoPlayer")
            .Sealed()
            .Method("Prepare", &Video::VideoPlayer::Prepare)
            .Method("get_isPrepared", &Video::VideoPlayer::isPrepared)
            .Method("Play", &Video::VideoPlayer::Play)
            .Method("Pause", &Video::VideoPlayer::Pause)
            .Method("Stop", &Video::VideoPlayer::Stop);
    });
}
} // namespace VivovEngine
