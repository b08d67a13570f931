#pragma once
// Our stand-in for the system's media player: URL assets whose keys load asynchronously, player
// items with a status, a player with a rate and a time, and CoreVideo-style texture caches. This
// host has no media decoder: an asset's keys fail to load (so every movie ends with an error at
// once) and a texture cache cannot be made. Nothing here knows the engine.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace host
{
struct MediaError
{
    std::string localizedDescription, localizedFailureReason;
};

struct MediaTime
{
    int64_t value = 0;
    int32_t timescale = 0;
    uint32_t flags = 0; // bit 0: valid
    int64_t epoch = 0;
    double Seconds() const { return timescale ? static_cast<double>(value) / timescale : 0.0; }
    static MediaTime Make(int64_t v, int32_t scale) { return MediaTime{v, scale, 1u, 0}; }
    bool operator==(const MediaTime& o) const { return Seconds() == o.Seconds() && flags == o.flags; }
};

class MediaAsset
{
public:
    virtual ~MediaAsset() = default;
    const std::string& url() const { return m_Url; }
    bool isFileUrl() const { return m_Url.rfind("file://", 0) == 0; }
    // 2 loaded, 3 failed (with the error).
    int loadStatus(const std::string& key, MediaError* error) const;
    bool playable = false;
    double naturalWidth = 0, naturalHeight = 0;
    bool hasVideoTrack = false;
    MediaTime duration;

protected:
    friend std::shared_ptr<MediaAsset> MakeMediaAsset(const std::string&);
    std::string m_Url;
    bool m_KeysFailed = true;
    MediaError m_KeysError;
};
// A URL asset (null for an empty URL).
std::shared_ptr<MediaAsset> MakeMediaAsset(const std::string& url);
void SetMediaAssetFactory(std::function<std::shared_ptr<MediaAsset>(const std::string&)> factory);

// A texture cache of the selected graphics API; null here (the fallbacks apply).
struct VideoTextureCache;
VideoTextureCache* CreateVideoTextureCache(int* resultCode);
} // namespace host
