#pragma once
// BuildInfo: the build configuration asset, loaded once from the resources and kept for the run.
// Besides the build's facts it carries the picture a scene being left hands to the loading screen.

#include "scripting/engine/Resources.h"

namespace VivovEngine
{
class Sprite;
}

namespace GameServices
{
class BuildInfo : public VivovEngine::ScriptableObject
{
public:
    using Super = VivovEngine::ScriptableObject;
    static constexpr const char* kResourcePath = "BuildInfo";

    // The picture the loading screen shows once (it clears the field after taking it).
    VivovEngine::Sprite* LoadingPicture = nullptr;

    // The asset from the resources, loaded on first use and kept; null when the build has none
    // (said in the log).
    static BuildInfo* Get();
    // Keeps the asset as the build's configuration for the rest of the run; Forget lets it go.
    static void Keep(BuildInfo* info);
    static void Forget();
};

void RegisterBuildInfoClass(Managed::Image* image);
} // namespace GameServices
