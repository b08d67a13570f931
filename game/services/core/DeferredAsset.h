#pragma once
// DeferredAsset: a component holding an asset by its resource key that is loaded only while the
// room around it is shown. The room acquires it when it is entered and releases it when it is
// left; a key that names no asset is reported once.

#include "scripting/engine/MonoBehaviour.h"

namespace Managed
{
class Image;
}

namespace GameServices
{
class DeferredAsset : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;

    // The resource key the asset loads from.
    Managed::String* AssetKey = nullptr;
    VivovEngine::Object* Asset = nullptr;
    bool MissingReported = false;

    // Loads the asset when it is not loaded yet.
    void Acquire();
    // Unloads the asset when it is loaded.
    void Release();
    bool IsLoaded() const { return Asset != nullptr; }
};

void RegisterDeferredAssetClass(Managed::Image* image);
} // namespace GameServices
