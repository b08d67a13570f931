#include "Modules/Video/VideoPlaybackMgr.h"

#include <algorithm>

#include "Runtime/Jobs/JobBatch.h"

namespace video
{
namespace
{
VideoPlaybackMgr* g_PlaybackMgr = nullptr;

template<class T>
void Erase(std::vector<T*>& list, const void* item)
{
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}
} // namespace

int PickPlaybackCandidate(std::vector<PlaybackCandidate>& candidates)
{
    if (candidates.empty())
        return -1;
    float largest = 0.0f, picks = 0.0f;
    for (const PlaybackCandidate& c : candidates)
    {
        largest = std::max(largest, c.buffered);
        picks += c.pickShare;
    }
    const float maxBuffered = 2.0f * std::max(1.0f, largest);
    const float sumPicks = std::max(1.0f, picks);
    float total = 0.0f;
    for (PlaybackCandidate& c : candidates)
    {
        c.pickShare /= sumPicks;
        c.weight = c.weight * (maxBuffered - c.buffered) / maxBuffered;
        total += c.weight;
    }
    int best = -1;
    float bestScore = -1.0f;
    for (size_t i = 0; i < candidates.size(); ++i)
    {
        PlaybackCandidate& c = candidates[i];
        c.buffered = (total > 0.0f ? c.weight / total : 0.0f) - c.pickShare; // the score
        if (c.buffered > bestScore)
        {
            bestScore = c.buffered;
            best = int(i);
        }
    }
    return best;
}

VideoPlaybackMgr::~VideoPlaybackMgr()
{
    // Opens still running end now (a download's wait is cancelled), then every playback is
    // released; shutdown then waits for the releases' jobs instead of handing itself back to the
    // job queue while any is pending.
    for (VideoClipPlayback* p : std::vector<VideoClipPlayback*>(m_ClipPlaybacks))
        if (!p->CanRelease())
        {
            p->CancelOpen();
            p->CompleteOpen();
            p->Update(); // finishes the open, which releases it
        }
    for (VideoClipPlayback* p : std::vector<VideoClipPlayback*>(m_ClipPlaybacks))
        Release(p);
    for (VideoClipPlayback* p : m_Closing)
        p->GetChainFence().Wait();
    ProcessDeferredDeletions();
}

VideoPlayback* VideoPlaybackMgr::CreatePlayback(const std::string& path, bool convertOnGpu, JobFunc openJob,
                                                LoopPointCallback loopPoint, void* user, bool managedUpdate)
{
    return CreatePlaybackForClip(path, path, 0, 0, MediaKindFromPath(path), convertOnGpu, false, openJob, loopPoint, user,
                                 managedUpdate);
}

VideoPlayback* VideoPlaybackMgr::CreatePlaybackForClip(const std::string& path, const std::string& alternatePath, uint64_t offset,
                                                       uint64_t size, int32_t kind, bool convertOnGpu, bool splitAlpha,
                                                       JobFunc openJob, LoopPointCallback loopPoint, void* user, bool managedUpdate)
{
    if (path.empty())
        return nullptr;
    // The platform kinds (0 and 1) have no native playback on this host; they go the software way,
    // which has no media for them.
    auto* playback = new VideoClipPlayback(path, alternatePath, offset, size, m_DefaultPoolSize, kind, convertOnGpu, splitAlpha,
                                           openJob, loopPoint, user);
    if (playback->GetStatus() != 0)
    {
        delete playback;
        return nullptr;
    }
    m_ClipPlaybacks.push_back(playback);
    if (managedUpdate)
        m_UpdatedPlaybacks.push_back(playback);
    return playback;
}

void VideoPlaybackMgr::Release(VideoPlayback* playback)
{
    if (playback == nullptr)
        return;
    if (!playback->CanRelease())
    {
        playback->CancelOpen();
        if (std::find(m_UpdatedPlaybacks.begin(), m_UpdatedPlaybacks.end(), playback) == m_UpdatedPlaybacks.end())
            m_UpdatedPlaybacks.push_back(playback);
        return;
    }
    auto clip = std::find(m_ClipPlaybacks.begin(), m_ClipPlaybacks.end(), playback);
    if (clip == m_ClipPlaybacks.end())
        return; // not one of ours (or released already)
    playback->StopPlayback();
    Erase(m_UpdatedPlaybacks, playback);
    VideoClipPlayback* p = *clip;
    m_ClipPlaybacks.erase(clip);
    for (auto it = m_PickHistory.begin(); it != m_PickHistory.end();)
        it = *it == p ? m_PickHistory.erase(it) : it + 1;
    QueueDeferredRelease(p);
}

void VideoPlaybackMgr::QueueDeferredRelease(VideoClipPlayback* playback)
{
    m_PendingReleases.fetch_add(1);
    m_Closing.push_back(playback);
    playback->QueueClose(&m_PendingReleases, &VideoPlaybackMgr::OnClosed);
}

void VideoPlaybackMgr::OnClosed(VideoClipPlayback* playback)
{
    std::lock_guard<std::mutex> lock(g_PlaybackMgr->m_DeletionLock);
    g_PlaybackMgr->m_ClosedPlaybacks.push_back(playback);
    g_PlaybackMgr->m_PendingReleases.fetch_sub(1);
}

bool VideoPlaybackMgr::ProcessDeferredDeletions()
{
    std::vector<VideoClipPlayback*> closed;
    {
        std::lock_guard<std::mutex> lock(m_DeletionLock);
        closed.swap(m_ClosedPlaybacks);
    }
    for (VideoClipPlayback* p : closed)
    {
        Erase(m_Closing, p);
        delete p;
    }
    return m_PendingReleases.load() == 0;
}

VideoClipPlayback* VideoPlaybackMgr::PickNextPlayback()
{
    std::vector<PlaybackCandidate> candidates;
    for (const bool playingOnly : {true, false})
    {
        for (VideoClipPlayback* p : m_ClipPlaybacks)
        {
            const bool hasWork = p->HasPendingSeekTime() || p->IsRewindRequested() || p->GetFreeSlotCount() >= 1;
            if (!p->IsOpened() || (playingOnly && !p->IsPlaying()) || !hasWork)
                continue;
            const float fps = p->GetFrameRate();
            const bool seeking = p->HasPendingSeekTime() || p->HasPendingSeeks();
            const float buffered = !seeking && fps > 0.0f ? float(p->GetReadyFrameCount()) / fps : 0.0f;
            candidates.push_back(PlaybackCandidate{p->GetSchedulingWeight(), buffered, float(p->m_PickCount), p});
        }
        if (!candidates.empty())
            break;
    }
    const int winner = PickPlaybackCandidate(candidates);
    if (winner < 0)
        return nullptr;
    VideoClipPlayback* picked = candidates[size_t(winner)].playback;
    if (m_ClipPlaybacks.size() >= 2)
    {
        m_PickHistory.insert(m_PickHistory.begin(), picked);
        ++picked->m_PickCount;
        while (m_PickHistory.size() > kPickWindowPerPlayback * m_ClipPlaybacks.size())
        {
            --m_PickHistory.back()->m_PickCount;
            m_PickHistory.pop_back();
        }
    }
    return picked;
}

void VideoPlaybackMgr::Update()
{
    // Each pick schedules or does that playback's work, which takes its work away; the bound only
    // guards against a playback that would report work it never does.
    const size_t bound = 4 * m_ClipPlaybacks.size() + 4;
    for (size_t i = 0; i < bound; ++i)
    {
        VideoClipPlayback* p = PickNextPlayback();
        if (p == nullptr)
            break;
        p->ScheduleJobs();
    }
    for (VideoPlayback* p : std::vector<VideoPlayback*>(m_UpdatedPlaybacks))
        if (std::find(m_UpdatedPlaybacks.begin(), m_UpdatedPlaybacks.end(), p) != m_UpdatedPlaybacks.end())
            p->Update();
    if (VideoClipPlayback::GetWaitForJobs())
        for (VideoClipPlayback* p : m_Closing)
            p->GetChainFence().Wait();
    ProcessDeferredDeletions();
}

VideoPlaybackMgr& GetVideoPlaybackMgr()
{
    if (g_PlaybackMgr == nullptr)
        g_PlaybackMgr = new VideoPlaybackMgr();
    return *g_PlaybackMgr;
}

VideoPlayback* CreatePlayback(const std::string& path, bool convertOnGpu, JobFunc openJob, LoopPointCallback loopPoint, void* user,
                              bool managedUpdate)
{
    return GetVideoPlaybackMgr().CreatePlayback(path, convertOnGpu, openJob, loopPoint, user, managedUpdate);
}

VideoPlayback* CreatePlaybackForClip(const std::string& path, const std::string& alternatePath, uint64_t offset, uint64_t size,
                                     int32_t kind, bool convertOnGpu, bool splitAlpha, JobFunc openJob, LoopPointCallback loopPoint,
                                     void* user, bool managedUpdate)
{
    return GetVideoPlaybackMgr().CreatePlaybackForClip(path, alternatePath, offset, size, kind, convertOnGpu, splitAlpha, openJob,
                                                      loopPoint, user, managedUpdate);
}

void ReleasePlayback(VideoPlayback* playback)
{
    if (g_PlaybackMgr != nullptr)
        g_PlaybackMgr->Release(playback);
}

void UpdatePlaybacks()
{
    if (g_PlaybackMgr != nullptr)
        g_PlaybackMgr->Update();
}

void ShutdownPlaybacks()
{
    // The manager stays reachable while it releases (a finishing open releases through it).
    delete g_PlaybackMgr;
    g_PlaybackMgr = nullptr;
}
} // namespace video
