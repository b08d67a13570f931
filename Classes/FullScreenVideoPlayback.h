#pragma once
// Full-screen movies over the game: the engine is paused, the system's player view shows the movie,
// and the engine resumes when the movie ends, fails, is dismissed or is cancelled by a touch.
// Paths: a "://" URL as given; "/x" and relative paths inside the application bundle (relative ones
// under "Data/Raw/"). Main thread.

#include <memory>
#include <string>

#include "Classes/VideoPlayer.h"

class AVKitVideoPlayback : public VideoPlayerDelegate
{
public:
    AVKitVideoPlayback(const std::string& url, const float color[4], bool showControls, int videoGravity, bool cancelOnTouch);
    ~AVKitVideoPlayback() override;

    void actuallyStartTheMovie(const std::string& url);
    void onPlayerReady() override;
    void onPlayerDidFinishPlayingVideo() override { finish(); }
    void onPlayerError(const host::MediaError*) override { finish(); }
    void onPlayerTryResume();
    // A touch on the movie (the cancel recogniser ended).
    void handleTap();
    void finish();

    bool showControls() const { return m_ShowControls; }
    bool cancelOnTouch() const { return m_CancelOnTouch; }
    int videoGravity() const { return m_VideoGravity; }
    bool presented() const { return m_Presented; }
    bool finished() const { return m_Finished; }
    VideoPlayer* videoPlayer() const { return m_Player.get(); }

private:
    std::unique_ptr<VideoPlayer> m_Player;
    float m_Color[4];
    bool m_ShowControls;
    int m_VideoGravity; // 0 aspect fill, 1 aspect fit, 2 fill
    bool m_CancelOnTouch;
    bool m_Presented = false;
    bool m_PausedEngine = false;
    bool m_Finished = false;
};

enum
{
    kVideoGravityAspectFill = 0,
    kVideoGravityAspectFit = 1,
    kVideoGravityFill = 2,
};

// The file URL (or the URL) a movie path plays from, inside the bundle at appFolder. Empty when a
// bundle path would leave the bundle ("..").
std::string FullScreenMovieUrl(const std::string& path, const std::string& appFolder);
int VideoGravityForScalingMode(int scalingMode);

void VivovPlayFullScreenVideo(const char* path, const float color[4], int controlMode, int scalingMode);
bool VivovIsFullScreenVideoPlaying();
void VivovTryResumeFullScreenVideo();
AVKitVideoPlayback* CurrentFullScreenPlayback();
// The bundle the movies are looked up in (the player's application folder).
void SetFullScreenVideoBundlePath(const std::string& appFolder);
