#pragma once
// The playback manager: creates every playback (the software clip playback for the kinds this
// system decodes; there is no platform playback on this host), keeps the live ones, decides each
// frame which clip playback gets its seek, rewind and decode work scheduled (the one with the
// least video buffered, corrected by how often it was picked lately), and destroys released
// playbacks only once their jobs have finished.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "Modules/Video/VideoPlayback.h"

namespace video
{
// One clip playback that has work, while picking.
struct PlaybackCandidate
{
    float weight;     // the playback's scheduling weight
    float buffered;   // seconds of video ready
    float pickShare;  // picks within the fairness window
    VideoClipPlayback* playback;
};
// Scores the candidates (least buffered first, corrected by the share of recent picks) and answers
// the winner's index, the first one on ties; -1 when none scores above -1.
int PickPlaybackCandidate(std::vector<PlaybackCandidate>& candidates);

class VideoPlaybackMgr
{
public:
    VideoPlaybackMgr() = default;
    // Releases every playback and waits for their jobs (a download in progress is cancelled).
    ~VideoPlaybackMgr();
    VideoPlaybackMgr(const VideoPlaybackMgr&) = delete;
    VideoPlaybackMgr& operator=(const VideoPlaybackMgr&) = delete;

    VideoPlayback* CreatePlayback(const std::string& path, bool convertOnGpu, JobFunc openJob, LoopPointCallback loopPoint,
                                  void* user, bool managedUpdate);
    // offset and size locate the clip's bytes inside the file (size 0: to the end).
    VideoPlayback* CreatePlaybackForClip(const std::string& path, const std::string& alternatePath, uint64_t offset, uint64_t size,
                                         int32_t kind, bool convertOnGpu, bool splitAlpha, JobFunc openJob,
                                         LoopPointCallback loopPoint, void* user, bool managedUpdate);
    // A playback still opening is cancelled and released once its open ends.
    void Release(VideoPlayback* playback);
    // Once per frame: schedules the picked playbacks' work, updates the playbacks it updates
    // itself, destroys the released ones whose jobs are done.
    void Update();
    VideoClipPlayback* PickNextPlayback();
    // Destroys the playbacks whose close ran; true when no release is still pending.
    bool ProcessDeferredDeletions();

    const std::vector<VideoClipPlayback*>& GetClipPlaybacks() const { return m_ClipPlaybacks; }
    const std::vector<VideoClipPlayback*>& GetPickHistory() const { return m_PickHistory; }
    const std::vector<VideoPlayback*>& GetUpdatedPlaybacks() const { return m_UpdatedPlaybacks; }
    int GetPendingReleaseCount() const { return m_PendingReleases.load(); }

    // The fairness window: picks remembered per clip playback.
    static constexpr size_t kPickWindowPerPlayback = 60;

private:
    static void OnClosed(VideoClipPlayback* playback);
    void QueueDeferredRelease(VideoClipPlayback* playback);

    std::vector<VideoClipPlayback*> m_ClipPlaybacks;
    std::vector<VideoClipPlayback*> m_PickHistory; // most recent first
    std::vector<VideoPlayback*> m_UpdatedPlaybacks;
    std::vector<VideoClipPlayback*> m_Closing;     // released, close queued
    uint32_t m_DefaultPoolSize = 16;
    std::mutex m_DeletionLock;
    std::vector<VideoClipPlayback*> m_ClosedPlaybacks; // under the lock
    std::atomic<int> m_PendingReleases{0};
};

// The global manager, made on first use.
VideoPlaybackMgr& GetVideoPlaybackMgr();
VideoPlayback* CreatePlayback(const std::string& path, bool convertOnGpu, JobFunc openJob, LoopPointCallback loopPoint, void* user,
                              bool managedUpdate);
VideoPlayback* CreatePlaybackForClip(const std::string& path, const std::string& alternatePath, uint64_t offset, uint64_t size,
                                     int32_t kind, bool convertOnGpu, bool splitAlpha, JobFunc openJob, LoopPointCallback loopPoint,
                                     void* user, bool managedUpdate);
void ReleasePlayback(VideoPlayback* playback);
void UpdatePlaybacks();
// Destroys the global manager (module shutdown).
void ShutdownPlaybacks();
} // namespace video
