#pragma once
// The host's video player over the system's media player: it loads a movie asset asynchronously,
// prepares an item and a player, tells its delegate when playback can start, ends or fails, and can
// play into a view or (local files) into a texture through the video sampling record. This host has
// no media decoder, so every load reports an error to the delegate; the state rules stand as on the
// phone. Also the video sampling helpers over the texture caches, which cannot be made here (the
// plain-texture fall-backs apply). Main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/media/MediaPlayer.h"

// ---- video sampling ----
struct CMVideoSampling
{
    host::VideoTextureCache* cvTextureCache = nullptr;
    intptr_t cvTextureCacheTexture = 0;
    uint32_t cvImageBufferFormat = 0;
};
host::VideoTextureCache* CreateCVTextureCache();
void CMVideoSampling_Initialize(CMVideoSampling* sampling);
void CMVideoSampling_Uninitialize(CMVideoSampling* sampling);
// A frame's texture handle (0 without a texture): formats 'BGRA' and 'hdep'; any other format says so.
intptr_t CMVideoSampling_SampleBuffer(CMVideoSampling* sampling, uint32_t pixelFormat, int width, int height, int* outWidth,
                                      int* outHeight);
intptr_t CMVideoSampling_LastSampledTexture(const CMVideoSampling* sampling);

class VideoPlayerDelegate
{
public:
    virtual ~VideoPlayerDelegate() = default;
    virtual void onPlayerReady() = 0;
    virtual void onPlayerDidFinishPlayingVideo() = 0;
    // error may be null.
    virtual void onPlayerError(const host::MediaError* error) = 0;
};

class VideoPlayer
{
public:
    // How asynchronous completions reach the main queue (default: the application's run loop).
    using MainQueue = std::function<void(std::function<void()>)>;
    static void SetMainQueue(MainQueue queue);

    VideoPlayer();
    ~VideoPlayer();
    VideoPlayerDelegate* delegate = nullptr;

    bool loadVideo(const std::string& url);
    void prepareAsset(const std::shared_ptr<host::MediaAsset>& asset);
    // Observations: context 1 the item's status (1 ready, 2 failed), context 2 the player's item.
    void itemStatusChanged(int status, const host::MediaError* error);
    void currentItemChanged(bool haveItem);

    bool playToView();
    bool playToTexture();
    bool playVideoPlayer();
    bool isPlaying() const { return m_PlayerReady && m_Rate != 0; }
    void pause();
    void resume();
    void rewind() { seekToTimestamp(host::MediaTime::Make(0, 1)); }
    void seekTo(float seconds) { seekToTimestamp(host::MediaTime::Make(static_cast<int64_t>(seconds), 1)); }
    void seekToTimestamp(const host::MediaTime& time);
    bool setAudioVolume(float volume);
    bool readyToPlay() const { return m_PlayerReady; }
    double videoWidth() const { return m_VideoWidth; }
    double videoHeight() const { return m_VideoHeight; }
    double durationSeconds() const { return (m_Duration.flags & 1) ? m_Duration.Seconds() : 0.0; }
    void playerItemDidReachEnd();
    void unloadPlayer();
    const host::MediaTime& lastFrameTimestamp() const { return m_LastFrameTimestamp; }

    static bool CanPlayToTexture(const std::string& url) { return url.rfind("file://", 0) == 0; }
    static bool CheckScalingModeAspectFill(double videoWidth, double videoHeight, double screenWidth, double screenHeight);

private:
    bool playWithPrepareBlock(const std::function<bool()>& prepare);
    bool prepareReader();
    void reportError(const host::MediaError& error, const char* category);
    void reportErrorWithString(const char* text, const char* category);

    std::shared_ptr<host::MediaAsset> m_Asset;
    bool m_HaveItem = false, m_HavePlayer = false;
    float m_Rate = 0;
    CMVideoSampling m_VideoSampling;
    host::MediaTime m_Duration, m_CurTime, m_CurFrameTimestamp, m_LastFrameTimestamp;
    double m_VideoWidth = 0, m_VideoHeight = 0;
    bool m_PlayerReady = false, m_AssetReady = false, m_ItemReady = false;
    std::shared_ptr<bool> m_Alive;
};
