#include "platform/media/MediaPlayer.h"

namespace host
{
namespace
{
std::function<std::shared_ptr<MediaAsset>(const std::string&)> g_AssetFactory;
}

int MediaAsset::loadStatus(const std::string&, MediaError* error) const
{
    if (m_KeysFailed)
    {
        if (error)
            *error = m_KeysError;
        return 3;
    }
    return 2;
}

std::shared_ptr<MediaAsset> MakeMediaAsset(const std::string& url)
{
    if (url.empty())
        return nullptr;
    if (g_AssetFactory)
        return g_AssetFactory(url);
    std::shared_ptr<MediaAsset> asset(new MediaAsset());
    asset->m_Url = url;
    asset->m_KeysFailed = true;
    asset->m_KeysError.localizedDescription = "The operation could not be completed";
    asset->m_KeysError.localizedFailureReason = "This host has no media decoder.";
    return asset;
}

void SetMediaAssetFactory(std::function<std::shared_ptr<MediaAsset>(const std::string&)> factory)
{
    g_AssetFactory = std::move(factory);
}

VideoTextureCache* CreateVideoTextureCache(int* resultCode)
{
    if (resultCode)
        *resultCode = -6660; // the system's "unsupported" answer
    return nullptr;
}
} // namespace host
