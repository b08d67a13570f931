#pragma once
// Media: a decoder for one container opened on a file, answering its attributes (picture size,
// frame rate, frame count, audio tracks) and decoding frame after frame. The WebM media reads its
// container with libwebm's parser through a window onto a file and decodes Vorbis audio tracks with
// libvorbis into interleaved float samples. Pictures are read from the container but not decoded:
// nothing in this build draws video frames.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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

struct MediaAttributes
{
    int32_t kind = kMediaKindUndetermined;
    uint32_t width = 0, height = 0;
    double frameRate = 0.0;
    int64_t frameCount = 0;
    std::vector<MediaAudioTrack> audioTracks;
};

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
    virtual bool Open(const std::string& path, uint64_t offset, uint64_t size) = 0;
    virtual void Close() = 0;
    virtual const MediaAttributes& GetAttributes() const = 0;
    virtual bool SetAudioTrackEnabled(uint16_t track, bool enabled) = 0;
    // Reads the next frame (its audio blocks go to their tracks on the way); false at the end of
    // the stream or on an error.
    virtual bool DecodeNextFrame(FrameInfo* info) = 0;
    // Moves up to buffer.size() buffered samples of a track out (all of them when the buffer is
    // empty or larger); the buffer is resized to what was moved.
    virtual bool ReadAudioSamples(uint16_t track, std::vector<float>& buffer) = 0;
    virtual bool Rewind() = 0;
    virtual int64_t GetFrameCount() const = 0;
    virtual double GetTime() const = 0;
    virtual const std::string& GetPath() const = 0;
};

// Kind 4 gives the WebM media; every other kind none.
std::unique_ptr<VideoMedia> CreateMedia(int32_t kind);

// Live WebM media (tests of creation and destruction).
int GetLiveWebMMediaCount();
} // namespace video
