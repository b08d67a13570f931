#pragma once
// The script side of video ("VivovEngine.VideoModule.dll"): the video player's commands, each a
// forwarder to its internal call.

#include "scripting/engine/GameObject.h"

namespace VivovEngine::Video
{
class VideoPlayer : public Behaviour
{
public:
    using Super = Behaviour;
    void Prepare();
    bool isPrepared();
    void Play();
    void Pause();
    void Stop();
};
} // namespace VivovEngine::Video

namespace VivovEngine
{
// Defines the video classes in the script runtime (once).
void RegisterVideoClasses();
} // namespace VivovEngine
