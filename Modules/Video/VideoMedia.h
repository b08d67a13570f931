#pragma once
// Media: a decoder for one container opened on a file, answering its attributes (picture size,
// frame rate, frame count, audio tracks) and decoding frame after frame. The WebM media reads its
// container with libwebm's parser through a window onto a file, decodes VP8 pictures with libvpx
// (with a second VP8 stream for clips that carry alpha) into RGBA images or into luma and chroma
// planes, and decodes Vorbis audio tracks with libvorbis into interleaved float samples.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ImageView;

namespace video
{
// Media kinds taken from a path's extension.
enum MediaKind : int32_t
{
    kMediaKindQuickTime = 0,
    kMediaKindPlatform = 1,
    kMediaKindOgg = 3,
    kMediaKindWebM = 4,
    kMediaKindUndetermined = 6,
};
int32_t MediaKindFromPath(const std::string& path);

struct MediaAudioTrack
{
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    std::string language;
};

// What the opener of a media asks of its pictures.
struct MediaHints
{
    // 1 or 3: the pictures carry alpha.
    int32_t outputFormatHint = 0;
    // 1: the right half of each decoded picture is the alpha of its left half.
    int32_t splitAlpha = 0;
};

struct MediaAttributes
{
    int32_t kind = kMediaKindUndetermined;
    // The picture's size (the colour half when the alpha lies beside the colour).
    uint32_t width = 0, height = 0;
    double frameRate = 0.0;
    int64_t frameCount = 0;
    uint32_t pixelAspectNumerator = 1, pixelAspectDenominator = 1;
    // 1: the pictures carry alpha; 0: opaque.
    int32_t outputFormatHint = 0;
    std::vector<MediaAudioTrack> audioTracks;
};
inline bool OutputFormatHasAlpha(int32_t hint)
{
    return hint == 1 || hint == 3;
}

// Where a decoded frame belongs on the clip's time line.
struct FrameInfo
{
    int64_t index = -1;
    double time = 0.0;
};

class VideoMedia
{
public:
    virtual ~VideoMedia() = default;
    // Hints may be null (opaque pictures, no alpha beside the colour).
    virtual bool Open(const std::string& path, uint64_t offset, uint64_t size, const MediaHints* hints) = 0;
    bool Open(const std::string& path, uint64_t offset, uint64_t size) { return Open(path, offset, size, nullptr); }
    virtual void Close() = 0;
    virtual const MediaAttributes& GetAttributes() const = 0;
    virtual bool SetAudioTrackEnabled(uint16_t track, bool enabled) = 0;
    // Reads and decodes the next frame (its audio blocks go to their tracks on the way); false at
    // the end of the stream or on an error.
    virtual bool DecodeNextFrame(FrameInfo* info) = 0;
    // The next frame as RGBA32 rows, bottom row first; image is the picture's size (null: decoded
    // without output). A picture whose decoded size is not the container's fails.
    virtual bool DecodeFrame(const ImageView* image, FrameInfo* info) = 0;
    // The next frame as planes, bottom row first: the luma into y (with the alpha to the right of
    // the colour when the clip has an alpha stream), the chroma into u and v. Without all three
    // images the frame is decoded without output.
    virtual bool DecodeFrameYUV(const ImageView* y, const ImageView* u, const ImageView* v, FrameInfo* info) = 0;
    virtual bool HasSeparateChromaPlanes() const { return true; }
    // Moves so that the next decoded frame is the one due at t (seconds): from the cue before t,
    // or onwards from here when that is nearer, decoding without output up to t - tolerance.
    // Fails for a time outside the clip or without a cue.
    virtual bool Seek(double t, double tolerance) = 0;
    // Reads and decodes count frames without output; sound read on the way is dropped.
    virtual bool SkipFrames(int64_t count) = 0;
    // Frame index of a time and back: (int64)(t x rate + 0.5) and index / rate.
    int64_t TimeToFrame(double seconds) const
    {
        // Saturating: a damaged file's times must not make the conversion undefined.
        const double f = seconds * GetAttributes().frameRate + 0.5;
        if (!(f == f))
            return 0;
        return f >= 9.2e18 ? INT64_MAX : f <= -9.2e18 ? INT64_MIN : int64_t(f);
    }
    double FrameToTime(int64_t frame) const
    {
        return GetAttributes().frameRate > 0.0 ? double(frame) / GetAttributes().frameRate : 0.0;
    }

    // Exponential averages (weight 0.9 on the newest sample) of the seconds one decode and one
    // seek take, fed by whoever times them.
    void AddDecodeTimeSample(double seconds) { m_AverageDecodeSeconds = 0.9 * seconds + 0.1 * m_AverageDecodeSeconds; }
    double GetAverageDecodeTime() const { return m_AverageDecodeSeconds; }
    void AddSeekTimeSample(double seconds) { m_AverageSeekSeconds = 0.9 * seconds + 0.1 * m_AverageSeekSeconds; }
    double GetAverageSeekDuration() const { return m_AverageSeekSeconds; }
    // Moves up to buffer.size() buffered samples of a track out (all of them when the buffer is
    // empty or larger); the buffer is resized to what was moved.
    virtual bool ReadAudioSamples(uint16_t track, std::vector<float>& buffer) = 0;
    virtual bool Rewind() = 0;
    virtual int64_t GetFrameCount() const = 0;
    virtual double GetTime() const = 0;
    virtual const std::string& GetPath() const = 0;

private:
    double m_AverageDecodeSeconds = 0.0;
    double m_AverageSeekSeconds = 0.0;
};

// Kind 4 gives the WebM media; every other kind none.
std::unique_ptr<VideoMedia> CreateMedia(int32_t kind);

// Live WebM media (tests of creation and destruction).
int GetLiveWebMMediaCount();
} // namespace video
