// The host's video player and the video sampling helpers.
#include "Classes/VideoPlayer.h"

#include <cmath>
#include <cstdio>

#include "Classes/HostInterface.h"
#include "Classes/VivovAppController.h"

namespace
{
VideoPlayer::MainQueue g_MainQueue;

void PostToMain(std::function<void()> call)
{
    if (g_MainQueue)
        return g_MainQueue(std::move(call));
    if (VivovAppController* c = CurrentAppController())
        c->platform().GetRunLoop().PerformAfterDelay(0.0, std::move(call));
    else
        call();
}

constexpr uint32_t kFormatBGRA = 0x42475241;
constexpr uint32_t kFormatHalfDepth = 0x68646570;
} // namespace

// ---- video sampling ----------------------------------------------------------------------------

host::VideoTextureCache* CreateCVTextureCache()
{
    int result = 0;
    host::VideoTextureCache* cache = host::CreateVideoTextureCache(&result);
    if (cache == nullptr)
        std::printf("Error at CVOpenGLESTextureCacheCreate: %d\n", result);
    return cache;
}

void CMVideoSampling_Initialize(CMVideoSampling* sampling)
{
    *sampling = CMVideoSampling();
    sampling->cvTextureCache = CreateCVTextureCache();
}

void CMVideoSampling_Uninitialize(CMVideoSampling* sampling)
{
    *sampling = CMVideoSampling();
}

intptr_t CMVideoSampling_SampleBuffer(CMVideoSampling* sampling, uint32_t format, int width, int height, int* outWidth, int* outHeight)
{
    sampling->cvImageBufferFormat = format;
    *outWidth = width;
    *outHeight = height;
    sampling->cvTextureCacheTexture = 0;
    if (format != kFormatBGRA && format != kFormatHalfDepth)
    {
        const char text[5] = {static_cast<char>(format >> 24), static_cast<char>(format >> 16), static_cast<char>(format >> 8),
                              static_cast<char>(format), 0};
        std::printf("CMVideoSampling_SampleBuffer: unexpected pixel format '%s'\n", text);
        return 0;
    }
    // Without a texture cache no texture can be made from the frame.
    if (sampling->cvTextureCache == nullptr)
        std::printf("Error at CVOpenGLESTextureCacheCreateTextureFromImage: %d\n", -6660);
    return sampling->cvTextureCacheTexture;
}

intptr_t CMVideoSampling_LastSampledTexture(const CMVideoSampling* sampling)
{
    return sampling->cvTextureCacheTexture;
}

// ---- the player --------------------------------------------------------------------------------

void VideoPlayer::SetMainQueue(MainQueue queue)
{
    g_MainQueue = std::move(queue);
}

VideoPlayer::VideoPlayer() : m_Alive(std::make_shared<bool>(true)) {}

VideoPlayer::~VideoPlayer()
{
    *m_Alive = false;
    unloadPlayer();
}

bool VideoPlayer::loadVideo(const std::string& url)
{
    std::shared_ptr<host::MediaAsset> asset = host::MakeMediaAsset(url);
    if (!asset)
        return false;
    // The keys load on a system queue; their completion continues on the main queue.
    std::weak_ptr<bool> alive = m_Alive;
    PostToMain([this, alive, asset] {
        if (auto a = alive.lock(); a && *a)
            prepareAsset(asset);
    });
    return true;
}

void VideoPlayer::prepareAsset(const std::shared_ptr<host::MediaAsset>& asset)
{
    for (const char* key : {"tracks", "playable"})
    {
        host::MediaError error;
        if (asset->loadStatus(key, &error) == 3)
        {
            reportError(error, "prepareAsset");
            return;
        }
    }
    if (!asset->playable)
    {
        reportErrorWithString("Item cannot be played", "prepareAsset");
        return;
    }
    m_Asset = asset;
    m_HaveItem = true;
    const bool newPlayer = !m_HavePlayer;
    m_HavePlayer = true;
    // The player's current item is observed with its initial value: a new player reports its item.
    if (newPlayer)
        currentItemChanged(true);
}

void VideoPlayer::currentItemChanged(bool haveItem)
{
    if (!haveItem)
        return;
    m_ItemReady = true;
    if (m_AssetReady)
    {
        m_PlayerReady = true;
        if (delegate)
            delegate->onPlayerReady();
    }
}

void VideoPlayer::itemStatusChanged(int status, const host::MediaError* error)
{
    if (status == 1)
    {
        if (m_Asset && m_Asset->hasVideoTrack)
        {
            m_VideoWidth = m_Asset->naturalWidth;
            m_VideoHeight = m_Asset->naturalHeight;
        }
        if (m_Asset)
            m_Duration = m_Asset->duration;
        m_AssetReady = true;
        if (m_ItemReady)
        {
            m_PlayerReady = true;
            if (delegate)
                delegate->onPlayerReady();
        }
    }
    else if (status == 2)
    {
        host::MediaError e = error ? *error : host::MediaError();
        reportError(e, "prepareAsset");
    }
}

bool VideoPlayer::playWithPrepareBlock(const std::function<bool()>& prepare)
{
    if (!m_PlayerReady || (prepare && !prepare()))
        return false;
    m_LastFrameTimestamp = m_CurFrameTimestamp = host::MediaTime();
    m_Rate = 1;
    return true;
}

bool VideoPlayer::playToView()
{
    return playWithPrepareBlock([] { return true; });
}

bool VideoPlayer::playToTexture()
{
    return playWithPrepareBlock([this] { return prepareReader(); });
}

bool VideoPlayer::playVideoPlayer()
{
    return playWithPrepareBlock(nullptr);
}

bool VideoPlayer::prepareReader()
{
    if (!m_PlayerReady)
        return false;
    if (!m_Asset || !m_Asset->isFileUrl())
    {
        reportErrorWithString("non-file url. no video to texture.", "prepareReader");
        return false;
    }
    CMVideoSampling_Uninitialize(&m_VideoSampling);
    CMVideoSampling_Initialize(&m_VideoSampling);
    return true;
}

void VideoPlayer::pause()
{
    if (isPlaying())
        m_Rate = 0;
}

void VideoPlayer::resume()
{
    if (m_PlayerReady && m_Rate == 0)
        m_Rate = 1;
}

void VideoPlayer::seekToTimestamp(const host::MediaTime& time)
{
    m_LastFrameTimestamp = m_CurFrameTimestamp = time;
}

bool VideoPlayer::setAudioVolume(float)
{
    return m_PlayerReady;
}

void VideoPlayer::playerItemDidReachEnd()
{
    if (delegate)
        delegate->onPlayerDidFinishPlayingVideo();
}

void VideoPlayer::unloadPlayer()
{
    CMVideoSampling_Uninitialize(&m_VideoSampling);
    m_Asset.reset();
    m_HaveItem = m_HavePlayer = false;
    m_Rate = 0;
    m_VideoWidth = m_VideoHeight = 0;
    m_Duration = m_CurTime = m_CurFrameTimestamp = m_LastFrameTimestamp = host::MediaTime();
    m_PlayerReady = m_AssetReady = m_ItemReady = false;
}

bool VideoPlayer::CheckScalingModeAspectFill(double w, double h, double screenW, double screenH)
{
    const float a = static_cast<float>(screenW / screenH);
    const float v = static_cast<float>(w / h);
    const float fw = std::ceil(static_cast<float>(w) * v / a);
    const float fh = std::ceil(static_cast<float>(h) * v / a);
    return static_cast<float>(w) == fw && static_cast<float>(h) == fh;
}

void VideoPlayer::reportError(const host::MediaError& error, const char* category)
{
    std::printf("[%s]Error: %s\n", category, error.localizedDescription.c_str());
    if (!error.localizedFailureReason.empty())
        std::printf("%s\n", error.localizedFailureReason.c_str());
    std::fflush(stdout);
    if (delegate)
        delegate->onPlayerError(&error);
}

void VideoPlayer::reportErrorWithString(const char* text, const char* category)
{
    std::printf("[%s]Error: %s\n", category, text);
    std::fflush(stdout);
    if (delegate)
        delegate->onPlayerError(nullptr);
}
