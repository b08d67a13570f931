#include "game/services/core/DeferredAsset.h"

#include <string>

#include "platform/managed/Registration.h"
#include "platform/managed/Text.h"
#include "scripting/engine/Debug.h"
#include "scripting/engine/Resources.h"

namespace GameServices
{
void DeferredAsset::Acquire()
{
    if (VivovEngine::Object::op_Implicit(Asset))
        return;
    Asset = nullptr;
    if (AssetKey != nullptr && AssetKey->GetLength() > 0)
        Asset = VivovEngine::Resources::Load(AssetKey);
    if (!VivovEngine::Object::op_Implicit(Asset))
    {
        Asset = nullptr;
        if (!MissingReported)
        {
            MissingReported = true;
            const std::string key = AssetKey != nullptr ? Managed::ToUTF8(AssetKey) : std::string();
            VivovEngine::Debug::LogWarning(Managed::String::New("DeferredAsset: no asset for the key \"" + key + "\""), this);
        }
    }
}

void DeferredAsset::Release()
{
    if (!VivovEngine::Object::op_Implicit(Asset))
    {
        Asset = nullptr;
        return;
    }
    VivovEngine::Object* asset = Asset;
    Asset = nullptr;
    VivovEngine::Resources::UnloadAsset(asset);
}

void RegisterDeferredAssetClass(Managed::Image* image)
{
    Managed::DefineClass<DeferredAsset>(image, "", "DeferredAsset")
        .Field("AssetKey", &DeferredAsset::AssetKey)
        .Field("Asset", &DeferredAsset::Asset)
        .Method("Acquire", &DeferredAsset::Acquire)
        .Method("Release", &DeferredAsset::Release);
}
} // namespace GameServices
