#include "Modules/Video/VideoMediaOutput.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <cmath>
#include <deque>
#include <limits>

#include "Modules/Video/VideoMedia.h"
#include "Modules/Video/VideoRendering.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/AssetTypeForwards.h"

namespace video
{
namespace
{
// Frames handed to the graphics device wait for a marker the render thread executes after their
// uploads. Markers run in the order they were inserted, so each one releases the oldest entry.
struct PendingRelease
{
    VideoFramePool* pool;
    VideoClipImage* frame;
};
std::mutex g_ReleaseMutex;
std::deque<PendingRelease> g_PendingReleases;

void ReleaseMarker(GfxDevice*, int)
{
    // Only the release lock: a destroyed pool nulls its entries under it first.
    std::lock_guard<std::mutex> lock(g_ReleaseMutex);
    if (g_PendingReleases.empty())
        return;
    const PendingRelease entry = g_PendingReleases.front();
    g_PendingReleases.pop_front();
    if (entry.pool != nullptr)
        entry.frame->renderDone.store(1);
}

// Plane textures: hidden, never saved, point-filtered, without mips.
constexpr uint32_t kPlaneTextureHideFlags = 61;
// No mip chain (the mipmap flag left clear).
constexpr uint32_t kPlaneTextureCreationFlags = 0;

int32_t CreatePlaneTexture(const char* name, int32_t width, int32_t height, TextureFormat format)
{
    auto* t = static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemTexture, kCreateObjectDefault));
    if (t == nullptr)
        return 0;
    t->Reset();
    t->SetHideFlags(kPlaneTextureHideFlags);
    t->SetName(name);
    if (!t->InitTexture(width, height, format, kPlaneTextureCreationFlags, 1, 1))
    {
        DeleteObject(t);
        return 0;
    }
    t->SetFilterMode(0);
    t->AwakeAfterLoad(2);
    return t->GetInstanceID();
}
} // namespace

// ---- frame pool ----

VideoFramePool::VideoFramePool()
{
    m_Frames.previous = m_Frames.next = &m_Frames;
    m_Release.previous = m_Release.next = &m_Release;
}

VideoFramePool::~VideoFramePool()
{
    {
        // Markers still queued for this pool find nothing to release.
        std::lock_guard<std::mutex> lock(g_ReleaseMutex);
        for (PendingRelease& p : g_PendingReleases)
            if (p.pool == this)
                p.pool = nullptr;
    }
    for (VideoClipImage* frame : m_Owned)
        delete frame;
}

void VideoFramePool::Allocate(int64_t count, bool yuv, int32_t lumaWidth, int32_t chromaWidth, int32_t height)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    for (int64_t i = 0; i < count; ++i)
    {
        auto* frame = new VideoClipImage();
        if (yuv)
        {
            frame->main.Allocate(lumaWidth, height, 0, kTexFormatAlpha8);
            frame->u.Allocate(chromaWidth, (height + 1) / 2, 0, kTexFormatAlpha8);
            frame->v.Allocate(chromaWidth, (height + 1) / 2, 0, kTexFormatAlpha8);
        }
        else
            frame->main.Allocate(lumaWidth, height, 0, kTexFormatRGBA32);
        if (frame->main.GetData() == nullptr || (yuv && (frame->u.GetData() == nullptr || frame->v.GetData() == nullptr)))
        {
            delete frame;
            break;
        }
        m_Owned.push_back(frame);
        Append(m_Frames, frame);
        ++m_Size;
    }
}

void VideoFramePool::Unlink(VideoClipImage* frame)
{
    frame->previous->next = frame->next;
    frame->next->previous = frame->previous;
    frame->previous = frame->next = nullptr;
}

void VideoFramePool::Append(VideoClipImage& list, VideoClipImage* frame)
{
    frame->previous = list.previous;
    frame->next = &list;
    list.previous->next = frame;
    list.previous = frame;
}

VideoClipImage* VideoFramePool::Claim()
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    for (VideoClipImage* f = First(); f != nullptr; f = Next(f))
        if (f->inUse == 0)
        {
            f->inUse = 1;
            f->ready = 0;
            return f;
        }
    return nullptr;
}

void VideoFramePool::Abandon(VideoClipImage* frame)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    frame->ready = 0;
    frame->inUse = 0;
}

int64_t VideoFramePool::GetReadyCount()
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    int64_t n = 0;
    for (VideoClipImage* f = First(); f != nullptr; f = Next(f))
        n += f->ready != 0 ? 1 : 0;
    return n;
}

void VideoFramePool::ReclaimReleased()
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    for (VideoClipImage* f = m_Release.next; f != &m_Release;)
    {
        VideoClipImage* next = f->next;
        if (f->renderDone.load() != 0 || (f->ready == 0 && f->inUse == 0))
        {
            f->ready = f->inUse = 0;
            f->renderDone.store(0);
            Unlink(f);
            Append(m_Frames, f);
        }
        f = next;
    }
}

void VideoFramePool::ReleaseUpTo(VideoClipImage* frame, bool deferred)
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    // A frame that is not on the timeline (already waiting on the release list) releases nothing:
    // taking frames "until it has been taken" would cycle the timeline forever. The search is
    // bounded by the pool's size.
    int64_t position = 0;
    VideoClipImage* f = First();
    for (; f != nullptr && f != frame && position < m_Size; f = Next(f))
        ++position;
    if (f != frame || frame == nullptr)
        return;
    for (int64_t taken = 0; taken <= position; ++taken)
    {
        f = First();
        Unlink(f);
        if (f == frame && deferred)
        {
            Append(m_Release, f);
            f->inUse = 1;
            f->renderDone.store(0);
            GfxDevice* device = GetGfxDevicePtr();
            if (device == nullptr)
            {
                f->ready = 0;
                f->inUse = 0;
                continue;
            }
            {
                std::lock_guard<std::mutex> pending(g_ReleaseMutex);
                g_PendingReleases.push_back({this, f});
            }
            device->ExecuteDeviceCallback(&ReleaseMarker);
            continue;
        }
        f->ready = 0;
        f->inUse = 0;
        Append(m_Frames, f);
    }
}

void VideoFramePool::FreeAll()
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    for (VideoClipImage* f = First(); f != nullptr; f = Next(f))
        f->ready = f->inUse = 0;
    for (VideoClipImage* f = m_Release.next; f != &m_Release; f = f->next)
        f->ready = f->inUse = 0;
    m_LoopOffset.store(0.0);
}

void VideoFramePool::ResetTimeOffset()
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    double smallest = std::numeric_limits<double>::infinity();
    for (VideoClipImage* f = First(); f != nullptr; f = Next(f))
        if (f->inUse != 0 || f->ready != 0)
            smallest = std::min(smallest, f->loopOffset);
    bool freed = false;
    for (VideoClipImage* f = First(); f != nullptr; f = Next(f))
    {
        if (f->inUse == 0 && f->ready == 0)
            continue;
        if (f->loopOffset > smallest)
        {
            // Decoded for the next pass through the clip.
            f->ready = f->inUse = 0;
            freed = true;
        }
        else
            f->loopOffset = 0.0;
    }
    if (!freed)
        m_LoopOffset.store(0.0);
}

std::vector<int64_t> VideoFramePool::GetTimelineIndices()
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    std::vector<int64_t> out;
    for (VideoClipImage* f = First(); f != nullptr; f = Next(f))
        out.push_back(f->frameIndex);
    return out;
}

size_t VideoFramePool::GetReleaseListLength()
{
    std::lock_guard<std::recursive_mutex> lock(m_Mutex);
    size_t n = 0;
    for (VideoClipImage* f = m_Release.next; f != &m_Release; f = f->next)
        ++n;
    return n;
}

// ---- memory output ----

VideoMediaMemoryOutput::VideoMediaMemoryOutput(VideoMedia* media, bool convertOnGpu, int64_t maxFrames) : VideoMediaOutput(media)
{
    const MediaAttributes& a = media->GetAttributes();
    m_SeparateChroma = media->HasSeparateChromaPlanes();
    const int32_t k = a.kind;
    m_YUV = convertOnGpu && (k == 0 || k == 1 || k == 3 || k == 4 || k == 5);
    m_Alpha = m_YUV && OutputFormatHasAlpha(a.outputFormatHint);
    const int32_t width = int32_t(a.width), height = int32_t(a.height);
    const int32_t lumaWidth = m_YUV && m_Alpha ? width * 2 : width;
    // Chroma is half the luma rounded up, so an odd width still holds its last column.
    const int32_t chromaWidth = (lumaWidth + 1) / 2;
    const int64_t count = std::max<int64_t>(0, std::min<int64_t>(maxFrames, media->GetFrameCount()));
    m_Pool.Allocate(count, m_YUV, lumaWidth, chromaWidth, height);
}

VideoMediaMemoryOutput::~VideoMediaMemoryOutput()
{
    for (int32_t& id : m_PlaneTextures)
    {
        if (Object* t = PPtr<Object>(id).Dereference())
            DeleteObject(t);
        id = 0;
    }
}

void VideoMediaMemoryOutput::InitTextures()
{
    if (m_YUV)
    {
        VideoClipImage* f = m_Pool.First();
        const int32_t lumaWidth = f != nullptr ? f->main.GetWidth() : 0, height = f != nullptr ? f->main.GetHeight() : 0;
        const int32_t chromaWidth = f != nullptr ? f->u.GetWidth() : 0, chromaHeight = f != nullptr ? f->u.GetHeight() : 0;
        if (f != nullptr)
        {
            m_PlaneTextures[0] = CreatePlaneTexture("VideoMediaMemoryOutput_YTex", lumaWidth, height, kTexFormatAlpha8);
            m_PlaneTextures[1] = CreatePlaneTexture("VideoMediaMemoryOutput_UTex", chromaWidth, chromaHeight,
                                                    m_SeparateChroma ? kTexFormatAlpha8 : kTexFormatRG16);
            if (m_SeparateChroma)
                m_PlaneTextures[2] = CreatePlaneTexture("VideoMediaMemoryOutput_VTex", chromaWidth, chromaHeight, kTexFormatAlpha8);
        }
    }
    if (!IsVideoDecodeShaderAvailable())
        m_Status = kStatusDecodeShaderMissing;
}

namespace
{
struct FlushJob
{
    VideoFramePool* pool;
};
void FlushJobBody(void* data)
{
    FlushJob* job = static_cast<FlushJob*>(data);
    job->pool->FreeAll();
    delete job;
}
} // namespace

void VideoMediaMemoryOutput::Flush(JobFence& fence, const JobFence& dependency)
{
    ScheduleJobDepends(fence, &FlushJobBody, new FlushJob{&m_Pool}, dependency, 0);
}

bool VideoMediaMemoryOutput::HasEnoughFrames()
{
    return m_Pool.GetReadyCount() >= m_Pool.GetSize() / 2;
}

int64_t VideoMediaMemoryOutput::GetReadyFrameCount()
{
    return m_Pool.GetReadyCount();
}

int64_t VideoMediaMemoryOutput::GetFreeSlotCount()
{
    return std::max<int64_t>(0, m_Pool.GetSize() - m_Pool.GetReadyCount() - m_Pool.m_InFlightJobs.load());
}

bool VideoMediaMemoryOutput::HasAlpha() const
{
    return m_YUV ? m_Alpha : OutputFormatHasAlpha(m_Media->GetAttributes().outputFormatHint);
}

bool VideoMediaMemoryOutput::GetFirstReadyFrameTime(double& t)
{
    std::lock_guard<std::recursive_mutex> lock(m_Pool.GetMutex());
    for (VideoClipImage* f = m_Pool.First(); f != nullptr; f = m_Pool.Next(f))
        if (f->ready != 0)
        {
            t = f->GetTime();
            return true;
        }
    return false;
}

double VideoMediaMemoryOutput::GetLookaheadFrames(const FrameSelectionContext& context) const
{
    const double frames = double(m_Pool.GetSize()) * m_Media->GetAverageDecodeTime() * context.frameRate * m_LookaheadFactor;
    return std::clamp(frames, 5.0, 50.0);
}

double VideoMediaMemoryOutput::LookaheadSeconds(const FrameSelectionContext& context, double frames) const
{
    const double mediaRate = m_Media->GetAttributes().frameRate;
    const double fd = mediaRate > 0.0 ? 1.0 / mediaRate : 0.0;
    return std::copysign(std::max(std::fabs(context.effectiveRate), 1.0), context.effectiveRate) * frames * fd * context.frameRate / 30.0;
}

bool VideoMediaMemoryOutput::SelectFrame(const FrameSelectionContext& context, VideoClipImage*& frame, double t, double& catchUpTarget)
{
    frame = nullptr;
    catchUpTarget = -1.0;
    const double mediaRate = m_Media->GetAttributes().frameRate;
    const double fd = mediaRate > 0.0 ? 1.0 / mediaRate : 0.0;
    const double key = t + fd * 0.01;
    double first = 0.0, last = 0.0;
    bool any = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Pool.GetMutex());
        m_Pool.ReclaimReleased();
        for (VideoClipImage* f = m_Pool.First(); f != nullptr && f->ready != 0; f = m_Pool.Next(f))
        {
            const double ft = f->GetTime();
            if (!any)
                first = ft;
            any = true;
            last = ft;
            if (ft < key && (frame == nullptr || ft > frame->GetTime()))
                frame = f;
        }
    }
    if (!any)
        return false;

    if (context.skipOnDrop && m_Media->GetFrameCount() > 20 && context.effectiveRate != 0.0 && context.playing)
    {
        const double far = LookaheadSeconds(context, GetLookaheadFrames(context));
        const double near = LookaheadSeconds(context, 5.0);
        const bool fine = frame != nullptr ? t - frame->GetTime() <= near : (t - first) <= near && (last - t) <= far;
        if (!fine)
        {
            // Decoding has fallen behind the clock: ask for a seek ahead of it.
            const double duration = context.duration;
            double folded = t;
            if (duration > 0.0)
                folded = context.looping ? std::fmod(t, duration) : std::min(t, duration - std::ldexp(1.0, -52));
            double target = folded + LookaheadSeconds(context, GetLookaheadFrames(context)) + m_Media->GetAverageSeekDuration();
            if (duration > 0.0)
                target = context.looping ? std::fmod(target, duration) : std::min(target, duration);
            if (!context.seekPending)
                catchUpTarget = std::max(0.0, target);
            m_LookaheadFactor *= 1.25;
        }
    }
    if (frame == nullptr)
        return false;
    m_LookaheadFactor = 1.0;
    return true;
}

int32_t VideoMediaMemoryOutput::GetDecodePassEntry() const
{
    const int32_t k = m_Media->GetAttributes().kind;
    if (m_Alpha && k == 0)
        return kDecodeYCbCrAToRGBAFull;
    if (!m_SeparateChroma)
        return m_Alpha ? kDecodeSemiPlanarAToRGBA : kDecodeSemiPlanarToRGB1;
    if (!m_Alpha)
        return kDecodeYCbCrToRGB1;
    return k == 1 ? kDecodeYCbCrAToRGBA : kDecodeYCbCrAToRGBAFull;
}

bool VideoMediaMemoryOutput::UploadPlane(int32_t textureID, const ImageView& image)
{
    Texture2D* t = PPtr<Texture2D>(textureID).Dereference();
    ImageView level;
    if (t == nullptr || !image.IsValid() || !t->GetWritableImageLevelView(0, 0, level) || level.GetFormat() != image.GetFormat())
        return false;
    const int32_t rows = std::min(level.GetHeight(), image.GetHeight());
    const size_t bytes = size_t(std::min(level.GetRowBytes(), image.GetRowBytes()));
    for (int32_t r = 0; r < rows; ++r)
        std::memcpy(level.GetRowPtr(r), image.GetRowPtr(r), bytes);
    t->UpdateImageDataDontTouchMipmap();
    return true;
}

bool VideoMediaMemoryOutput::PresentFrame(Texture* target, VideoClipImage* frame, bool playing, bool restart, int64_t& index)
{
    (void)restart;
    if (frame == nullptr)
        return false;
    const int32_t targetID = target != nullptr ? target->GetInstanceID() : 0;
    if (m_YUV)
    {
        if (frame->main.IsValid() && frame->u.IsValid() && m_PlaneTextures[0] != 0 && m_PlaneTextures[1] != 0)
        {
            UploadPlane(m_PlaneTextures[0], frame->main);
            UploadPlane(m_PlaneTextures[1], frame->u);
            if (m_SeparateChroma && m_PlaneTextures[2] != 0 && frame->v.IsValid())
            {
                UploadPlane(m_PlaneTextures[2], frame->v);
                VideoDecodeBlit(GetDecodePassEntry(), m_PlaneTextures[0], m_PlaneTextures[1], m_PlaneTextures[2], targetID);
            }
            else
                VideoDecodeBlit(GetDecodePassEntry(), m_PlaneTextures[0], m_PlaneTextures[1], targetID);
        }
        index = frame->frameIndex;
    }
    else
    {
        if (frame->main.IsValid())
            UploadPlane(targetID, frame->main);
        index = frame->frameIndex;
    }
    if (playing)
        m_Pool.ReleaseUpTo(frame, true);
    return true;
}

void VideoMediaMemoryOutput::AdvanceTo(const FrameSelectionContext& context, double from, double to,
                                       const std::vector<SampleProviderRef>& providers)
{
    VideoClipImage* frame = nullptr;
    double ignored;
    FrameSelectionContext quiet = context;
    quiet.skipOnDrop = false; // a step never asks for a catch-up
    if (SelectFrame(quiet, frame, from, ignored) && frame != nullptr && to > frame->GetTime())
        m_Pool.ReleaseUpTo(frame, false);
    for (const SampleProviderRef& p : providers)
        if (p)
            p->AddPendingSkip(int32_t(std::clamp((to - from) * double(p->GetSampleRate()), -2147483648.0, 2147483647.0)));
}

bool VideoMediaMemoryOutput::DecodeOne(const std::vector<SampleProviderRef>& providers, bool wrap, const std::atomic<int32_t>* generation,
                                       int32_t expected)
{
    auto current = [&] { return generation == nullptr || generation->load() == expected; };
    if (!current() || m_Pool.GetReadyCount() >= m_Pool.GetSize() || (!wrap && m_Pool.GetLoopOffset() > 0.0))
        return false;
    VideoClipImage* frame = m_Pool.Claim();
    if (frame == nullptr)
        return false;
    const auto start = std::chrono::steady_clock::now();
    FrameInfo info;
    const bool ok = m_YUV ? m_Media->DecodeFrameYUV(&frame->main, &frame->u, &frame->v, &info) : m_Media->DecodeFrame(&frame->main, &info);
    if (ok)
    {
        const MediaAttributes& a = m_Media->GetAttributes();
        for (size_t track = 0; track < providers.size() && track < a.audioTracks.size() && current(); ++track)
        {
            const SampleProviderRef& p = providers[track];
            if (!p)
                continue;
            const size_t channels = a.audioTracks[track].channels;
            m_AudioScratch.resize(size_t(p->GetFreeSampleFrameCount()) * channels);
            if (m_AudioScratch.empty())
                continue;
            m_Media->ReadAudioSamples(uint16_t(track), m_AudioScratch);
            if (!m_AudioScratch.empty() && p->GetChannelCount() != 0)
                p->QueueSampleFrames(m_AudioScratch.data(), uint32_t(m_AudioScratch.size() / p->GetChannelCount()));
        }
        std::lock_guard<std::recursive_mutex> lock(m_Pool.GetMutex());
        frame->time = info.time;
        frame->loopOffset = m_Pool.GetLoopOffset();
        frame->frameIndex = info.index;
        frame->ready = 1;
        m_Media->AddDecodeTimeSample(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    else
        m_Pool.Abandon(frame);
    if (info.index >= m_Media->GetFrameCount() - 1 && wrap)
    {
        m_Media->Rewind();
        const MediaAttributes& a = m_Media->GetAttributes();
        m_Pool.AddLoopOffset(a.frameRate > 0.0 ? double(a.frameCount) / a.frameRate : 0.0);
    }
    return ok;
}

namespace
{
// One record shared by the jobs of a chain; the last job to finish frees it.
struct DecodeJobRecord
{
    VideoMediaMemoryOutput* output;
    std::vector<SampleProviderRef> providers;
    bool wrap;
    const std::atomic<int32_t>* generation;
    int32_t expected;
    std::atomic<int32_t> references;
};
void DecodeJobBody(void* data)
{
    DecodeJobRecord* record = static_cast<DecodeJobRecord*>(data);
    record->output->DecodeOne(record->providers, record->wrap, record->generation, record->expected);
    record->output->GetPool().m_InFlightJobs.fetch_sub(1);
    if (record->references.fetch_sub(1) == 1)
        delete record;
}
} // namespace

void VideoMediaMemoryOutput::ScheduleDecodeJobs(JobFence& fence, std::vector<SampleProviderRef> providers, bool wrap, double rate,
                                                const std::atomic<int32_t>* generation, const JobFence& dependency)
{
    const int64_t n = std::max<int64_t>(GetFreeSlotCount(), 1);
    auto* record = new DecodeJobRecord{this, std::move(providers), wrap && rate != 0.0 && HandlesLoop(), generation,
                                       generation != nullptr ? generation->load() : 0, {int32_t(n)}};
    m_Pool.m_InFlightJobs.fetch_add(int32_t(n));
    JobFence previous = dependency;
    for (int64_t i = 0; i < n; ++i)
    {
        JobFence next;
        ScheduleJobDepends(next, &DecodeJobBody, record, previous, 0);
        previous = next;
    }
    fence = previous;
}
} // namespace video
