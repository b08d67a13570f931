#pragma once
// Media outputs: between a media and the textures a player renders from. The memory output owns a
// pool of decoded frames in CPU memory. Decode jobs on worker threads fill free frames from the
// media (and move the media's decoded sound into the playback's sample providers); the main thread
// selects the frame due at the presentation time, uploads it into plane textures and converts it
// through the decode shader (or uploads an RGBA frame straight), and tells the playback to skip
// ahead when decoding has fallen too far behind its clock. A presented frame returns to the pool
// once the render thread has executed its uploads.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "Modules/Audio/AudioSampleProvider.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Jobs/JobQueue.h"

class Texture;
class Texture2D;

namespace video
{
class VideoMedia;

// One pooled frame: the luma plane (with the alpha beside the colour when the clip has alpha) and
// the two chroma planes, or one RGBA image.
struct VideoClipImage
{
    ImageBuffer main;
    ImageBuffer u, v;
    int64_t frameIndex = -1;
    double time = 0.0;
    double loopOffset = 0.0;
    uint8_t ready = 0; // holds a decoded frame
    uint8_t inUse = 0; // claimed by a decode job, or presented and waiting for the render thread
    // Set by the render thread's marker once the frame's uploads ran; the main thread then frees
    // the frame. (The marker takes no pool lock: the main thread holds it while queueing markers.)
    std::atomic<uint8_t> renderDone{0};
    VideoClipImage* previous = nullptr;
    VideoClipImage* next = nullptr;

    double GetTime() const { return time + loopOffset; }
};

// The frames of an output in timeline order, and those presented and waiting for the render
// thread. Every list and flag change happens under the pool's lock.
class VideoFramePool
{
public:
    VideoFramePool();
    ~VideoFramePool();
    VideoFramePool(const VideoFramePool&) = delete;
    VideoFramePool& operator=(const VideoFramePool&) = delete;

    // Allocates up to count frames (stopping at the first whose images get no memory).
    void Allocate(int64_t count, bool yuv, int32_t lumaWidth, int32_t chromaWidth, int32_t height);
    int64_t GetSize() const { return m_Size; }

    // The first frame in timeline order that is not in use, claimed (in use set, ready cleared).
    VideoClipImage* Claim();
    void Abandon(VideoClipImage* frame);
    int64_t GetReadyCount();
    // Frames on the release list that the render thread is done with (or that were freed) go back
    // to the end of the timeline, free.
    void ReclaimReleased();
    // Takes frames from the front of the timeline up to and including frame: each is freed and
    // moved to the end, except frame itself when deferred, which goes to the release list until the
    // render thread has executed its uploads. A frame that is not on the timeline (already on the
    // release list) releases nothing.
    void ReleaseUpTo(VideoClipImage* frame, bool deferred);
    // Frees every frame (the rewind and seek flush); the loop offset returns to 0.
    void FreeAll();
    // Looping switched off: frames decoded for the next pass are freed; see the memory output.
    void ResetTimeOffset();

    // Seconds added to frames decoded from now on (double: a float loses frame accuracy after
    // days of looping).
    double GetLoopOffset() const { return m_LoopOffset.load(); }
    void AddLoopOffset(double seconds) { m_LoopOffset.fetch_add(seconds); }

    std::recursive_mutex& GetMutex() { return m_Mutex; }
    // Timeline order, for walks under the lock.
    VideoClipImage* First() { return m_Frames.next != &m_Frames ? m_Frames.next : nullptr; }
    VideoClipImage* Next(VideoClipImage* frame) { return frame->next != &m_Frames ? frame->next : nullptr; }
    // Frames in timeline order, then those on the release list (tests and diagnostics).
    std::vector<int64_t> GetTimelineIndices();
    size_t GetReleaseListLength();

    std::atomic<int32_t> m_InFlightJobs{0};

private:
    static void Unlink(VideoClipImage* frame);
    static void Append(VideoClipImage& list, VideoClipImage* frame);
    static void MarkerReached(void* pool, VideoClipImage* frame);

    std::recursive_mutex m_Mutex;
    VideoClipImage m_Frames;  // sentinel of the timeline
    VideoClipImage m_Release; // sentinel of the release list
    std::vector<VideoClipImage*> m_Owned;
    int64_t m_Size = 0;
    std::atomic<double> m_LoopOffset{0.0};
};

// What frame selection needs of the playback it serves.
struct FrameSelectionContext
{
    bool skipOnDrop = true;
    bool playing = false;
    bool looping = false;
    double effectiveRate = 1.0; // the clock's playback rate
    double frameRate = 0.0;     // the playback's
    double duration = 0.0;
    // A seek (the caller's or a catch-up) is pending: no further catch-up is asked for.
    bool seekPending = false;
};

// The decode-pass table entries the memory output blits with.
enum VideoDecodePassEntry : int32_t
{
    kDecodeYCbCrToRGB1 = 0,
    kDecodeYCbCrAToRGBAFull = 1,
    kDecodeYCbCrAToRGBA = 2,
    kDecodeSemiPlanarToRGB1 = 11,
    kDecodeSemiPlanarAToRGBA = 12,
};

class VideoMediaOutput
{
public:
    explicit VideoMediaOutput(VideoMedia* media) : m_Media(media) {}
    virtual ~VideoMediaOutput() = default;
    VideoMediaOutput(const VideoMediaOutput&) = delete;
    VideoMediaOutput& operator=(const VideoMediaOutput&) = delete;

    // Schedules a job behind dependency that frees every frame; fence names it.
    virtual void Flush(JobFence& fence, const JobFence& dependency) = 0;
    virtual bool HasEnoughFrames() = 0;
    virtual bool CanPresent() { return HasEnoughFrames(); }
    virtual int64_t GetReadyFrameCount() = 0;
    // The frame due at t (null: none, answer false). catchUpTarget receives the time the playback
    // should seek to when decoding has fallen behind (-1: no catch-up).
    virtual bool SelectFrame(const FrameSelectionContext& context, VideoClipImage*& frame, double t, double& catchUpTarget) = 0;
    // Uploads frame into target (through the decode shader in plane mode); index receives its
    // index. When playing, the frames up to it return to the pool.
    virtual bool PresentFrame(Texture* target, VideoClipImage* frame, bool playing, bool restart, int64_t& index) = 0;
    virtual bool HasAlpha() const = 0;
    virtual bool HandlesLoop() const = 0;
    virtual bool GetFirstReadyFrameTime(double& t) = 0;
    virtual void AddTimeOffset(double seconds) = 0;
    // The frame selected for from is released once to lies beyond it; every provider skips the
    // sound of (to - from).
    virtual void AdvanceTo(const FrameSelectionContext& context, double from, double to, const std::vector<SampleProviderRef>& providers) = 0;
    // Schedules decode jobs in one chain behind dependency; fence receives the last one's.
    virtual void ScheduleDecodeJobs(JobFence& fence, std::vector<SampleProviderRef> providers, bool wrap, double rate,
                                    const std::atomic<int32_t>* generation, const JobFence& dependency) = 0;
    virtual int64_t GetFreeSlotCount() = 0;
    virtual int32_t GetStatus() const { return m_Status; }
    virtual void InitTextures() {}
    virtual void OnMediaClosing() {}
    virtual void ResetTimeOffset() {}
    VideoMedia* GetMedia() const { return m_Media; }
    virtual double GetLookaheadFrames(const FrameSelectionContext& context) const
    {
        (void)context;
        return 20.0;
    }

    // Status when the decode shader is missing.
    static constexpr int32_t kStatusDecodeShaderMissing = 8;

protected:
    int32_t m_Status = 0;
    VideoMedia* m_Media;
};

class VideoMediaMemoryOutput : public VideoMediaOutput
{
public:
    VideoMediaMemoryOutput(VideoMedia* media, bool convertOnGpu, int64_t maxFrames);
    ~VideoMediaMemoryOutput() override;

    void Flush(JobFence& fence, const JobFence& dependency) override;
    bool HasEnoughFrames() override;
    int64_t GetReadyFrameCount() override;
    bool SelectFrame(const FrameSelectionContext& context, VideoClipImage*& frame, double t, double& catchUpTarget) override;
    bool PresentFrame(Texture* target, VideoClipImage* frame, bool playing, bool restart, int64_t& index) override;
    bool HasAlpha() const override;
    bool HandlesLoop() const override { return true; }
    bool GetFirstReadyFrameTime(double& t) override;
    void AddTimeOffset(double seconds) override { m_Pool.AddLoopOffset(seconds); }
    void AdvanceTo(const FrameSelectionContext& context, double from, double to, const std::vector<SampleProviderRef>& providers) override;
    void ScheduleDecodeJobs(JobFence& fence, std::vector<SampleProviderRef> providers, bool wrap, double rate,
                            const std::atomic<int32_t>* generation, const JobFence& dependency) override;
    int64_t GetFreeSlotCount() override;
    void InitTextures() override;
    void ResetTimeOffset() override { m_Pool.ResetTimeOffset(); }
    double GetLookaheadFrames(const FrameSelectionContext& context) const override;

    bool IsYUV() const { return m_YUV; }
    VideoFramePool& GetPool() { return m_Pool; }
    double GetLookaheadFactor() const { return m_LookaheadFactor; }
    // The plane textures (instance IDs, 0 = none).
    int32_t GetPlaneTexture(int plane) const { return m_PlaneTextures[plane]; }
    // The decode-pass entry a present blits with.
    int32_t GetDecodePassEntry() const;

    // One decode step on the calling thread (the body of a decode job): false when nothing was
    // decoded.
    bool DecodeOne(const std::vector<SampleProviderRef>& providers, bool wrap, const std::atomic<int32_t>* generation, int32_t expected);

private:
    double LookaheadSeconds(const FrameSelectionContext& context, double frames) const;
    static bool UploadPlane(int32_t textureID, const ImageView& image);

    VideoFramePool m_Pool;
    bool m_YUV = false;
    bool m_Alpha = false;
    bool m_SeparateChroma = true;
    int32_t m_PlaneTextures[3] = {0, 0, 0};
    std::vector<float> m_AudioScratch;
    double m_LookaheadFactor = 1.0;
};
} // namespace video
