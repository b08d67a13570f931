// Full-screen movie playback.
#include "Classes/FullScreenVideoPlayback.h"

#include <cstdio>

#include "Classes/HostInterface.h"
#include "Classes/VivovAppController.h"

namespace
{
std::unique_ptr<AVKitVideoPlayback> g_Current;
std::string g_Bundle = ".";
uint64_t g_StartCall = 0;

bool LeavesFolder(const std::string& path)
{
    size_t start = 0;
    while (start <= path.size())
    {
        size_t end = path.find('/', start);
        if (end == std::string::npos)
            end = path.size();
        if (path.compare(start, end - start, "..") == 0 && end - start == 2)
            return true;
        start = end + 1;
    }
    return false;
}

void RunLater(std::function<void()> call)
{
    if (VivovAppController* c = CurrentAppController())
        g_StartCall = c->platform().GetRunLoop().PerformAfterDelay(0.0, std::move(call));
    else
        call();
}
} // namespace

std::string FullScreenMovieUrl(const std::string& path, const std::string& appFolder)
{
    if (path.find("://") != std::string::npos)
        return path;
    const std::string inBundle = !path.empty() && path[0] == '/' ? path : "/Data/Raw/" + path;
    // Movies come from the bundle: a path that climbs out of it plays nothing.
    if (LeavesFolder(inBundle))
        return std::string();
    return "file://" + appFolder + inBundle;
}

int VideoGravityForScalingMode(int scalingMode)
{
    switch (scalingMode)
    {
        case 0: return kVideoGravityAspectFill;
        case 1: return kVideoGravityAspectFit;
        case 2: return kVideoGravityAspectFill;
        case 3: return kVideoGravityFill;
        default: return kVideoGravityAspectFit; // outside the table: fit
    }
}

void SetFullScreenVideoBundlePath(const std::string& appFolder)
{
    g_Bundle = appFolder;
}

AVKitVideoPlayback::AVKitVideoPlayback(const std::string& url, const float color[4], bool showControls, int videoGravity,
                                       bool cancelOnTouch)
    : m_ShowControls(showControls), m_VideoGravity(videoGravity), m_CancelOnTouch(cancelOnTouch)
{
    for (int i = 0; i < 4; ++i)
        m_Color[i] = color[i];
    // Only a pause this playback made is undone at its end.
    m_PausedEngine = !VivovPlayerPaused();
    VivovPause(1);
    RunLater([this, url] { actuallyStartTheMovie(url); });
}

AVKitVideoPlayback::~AVKitVideoPlayback()
{
    finish();
}

void AVKitVideoPlayback::actuallyStartTheMovie(const std::string& url)
{
    if (m_Finished)
        return;
    m_Player = std::make_unique<VideoPlayer>();
    m_Player->delegate = this;
    if (url.empty() || !m_Player->loadVideo(url))
    {
        std::printf("[actuallyStartTheMovie]Error: the movie path names nothing in the bundle\n");
        finish();
    }
}

void AVKitVideoPlayback::onPlayerReady()
{
    if (!m_Player)
        return;
    // A movie whose aspect fills the screen exactly is shown filled.
    VivovAppController* c = CurrentAppController();
    if (c && c->vivovView() && m_VideoGravity == kVideoGravityAspectFit && m_Player->videoHeight() > 0 &&
        VideoPlayer::CheckScalingModeAspectFill(m_Player->videoWidth(), m_Player->videoHeight(), c->vivovView()->boundsWidth(),
                                                c->vivovView()->boundsHeight()))
        m_VideoGravity = kVideoGravityAspectFill;
    m_Player->playVideoPlayer();
    m_Presented = true;
}

void AVKitVideoPlayback::onPlayerTryResume()
{
    if (m_Player && !m_Player->isPlaying())
        m_Player->resume();
}

void AVKitVideoPlayback::handleTap()
{
    if (m_CancelOnTouch)
        finish();
}

void AVKitVideoPlayback::finish()
{
    if (m_Finished)
        return;
    m_Finished = true;
    m_Presented = false;
    if (m_Player)
    {
        m_Player->unloadPlayer();
        m_Player->delegate = nullptr;
    }
    if (m_PausedEngine && VivovPlayerPaused())
        VivovPause(0);
    m_PausedEngine = false;
    // The current playback goes once its own call stack has unwound.
    if (g_Current.get() == this)
    {
        AVKitVideoPlayback* self = g_Current.release();
        if (VivovAppController* c = CurrentAppController())
            c->platform().GetRunLoop().PerformAfterDelay(0.0, [self] { delete self; });
        else
            delete self;
    }
}

void VivovPlayFullScreenVideo(const char* path, const float color[4], int controlMode, int scalingMode)
{
    if (g_Current)
        g_Current->finish();
    const std::string url = FullScreenMovieUrl(path ? path : "", g_Bundle);
    g_Current = std::make_unique<AVKitVideoPlayback>(url, color, controlMode < 2, VideoGravityForScalingMode(scalingMode),
                                                     controlMode == 2);
    // Without a run loop the start ran inside the constructor and may have finished already.
    if (g_Current->finished())
        g_Current.reset();
}

bool VivovIsFullScreenVideoPlaying()
{
    return g_Current != nullptr;
}

void VivovTryResumeFullScreenVideo()
{
    if (g_Current)
        g_Current->onPlayerTryResume();
}

AVKitVideoPlayback* CurrentFullScreenPlayback()
{
    return g_Current.get();
}
