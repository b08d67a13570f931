#include "Modules/Video/VideoMedia.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <numeric>

#include <vorbis/codec.h>
#include <vpx/vp8dx.h>
#include <vpx/vpx_decoder.h>
#include <webm/callback.h>
#include <webm/reader.h>
#include <webm/status.h>
#include <webm/webm_parser.h>

#include "Modules/Video/VideoDataProvider.h"
#include "Modules/Video/YUVConversion.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace video
{
namespace
{
int g_LiveWebMMedia = 0;

std::string LowerExtension(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    std::string ext = path.substr(dot + 1);
    ext = ext.substr(0, ext.find('?'));
    for (char& c : ext)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// libwebm's parser reads the media's window through the container reader's source (a local file
// window or a downloaded body), from a position of its own.
class FileWindowReader : public webm::Reader
{
public:
    bool Open(const std::string& path, uint64_t offset, uint64_t size)
    {
        m_Position = 0;
        int64_t total = 0;
        if (m_Source.Open(path.c_str(), offset, size) != 1 || m_Source.Length(&total, nullptr) != 0)
            return false;
        m_Size = uint64_t(total);
        return true;
    }
    // Bytes of the window at a position (the frames of a block); false on a short read.
    bool ReadAt(uint64_t position, size_t count, uint8_t* buffer)
    {
        if (position > m_Size || count > m_Size - position || m_Source.Read(int64_t(position), int64_t(count), buffer) != 0)
            return false;
        m_Position = position + count;
        return true;
    }

    webm::Status Read(std::size_t count, std::uint8_t* buffer, std::uint64_t* actuallyRead) override
    {
        *actuallyRead = 0;
        const uint64_t n = std::min<uint64_t>(count, m_Size - m_Position);
        if (n == 0)
            return webm::Status(count == 0 ? webm::Status::kOkCompleted : webm::Status::kEndOfFile);
        if (m_Source.Read(int64_t(m_Position), int64_t(n), buffer) != 0)
            return webm::Status(webm::Status::kEndOfFile);
        m_Position += n;
        *actuallyRead = n;
        return webm::Status(n == count ? webm::Status::kOkCompleted : webm::Status::kOkPartial);
    }
    webm::Status Skip(std::uint64_t count, std::uint64_t* actuallySkipped) override
    {
        *actuallySkipped = 0;
        const uint64_t n = std::min<uint64_t>(count, m_Size - m_Position);
        if (n == 0)
            return webm::Status(count == 0 ? webm::Status::kOkCompleted : webm::Status::kEndOfFile);
        m_Position += n;
        *actuallySkipped = n;
        return webm::Status(n == count ? webm::Status::kOkCompleted : webm::Status::kOkPartial);
    }
    std::uint64_t Position() const override { return m_Position; }
    uint64_t Size() const { return m_Size; }

private:
    VivovVP8Reader m_Source;
    uint64_t m_Size = 0, m_Position = 0;
};

struct FrameRef
{
    uint64_t position, size;
};

struct BlockEntry
{
    uint64_t track;
    int64_t timeNs;
    std::vector<FrameRef> frames;
    uint64_t clusterPosition;
    // The block addition of ID 1: the frame's alpha stream.
    std::vector<uint8_t> alpha;
};

struct CueRef
{
    int64_t timeNs;
    uint64_t track;
    uint64_t clusterPosition; // in the window, like the blocks' cluster positions
};

struct TrackInfo
{
    uint64_t number = 0;
    webm::TrackType type = webm::TrackType::kVideo;
    std::string codec;
    std::vector<uint8_t> codecPrivate;
    std::string language;
    uint64_t defaultDuration = 0;
    double frameRate = 0.0;
    uint64_t width = 0, height = 0;
    uint64_t displayWidth = 0, displayHeight = 0;
    uint64_t alphaMode = 0;
    double sampleRate = 0.0;
    uint64_t channels = 0;
};

// Collects the segment's tracks and an index of its blocks (frame positions, not their bytes).
class SegmentIndexer : public webm::Callback
{
public:
    uint64_t timecodeScale = 1000000;
    double durationTicks = 0.0;
    std::vector<TrackInfo> tracks;
    std::vector<BlockEntry> blocks;
    std::vector<CueRef> cues;
    // The window's length. The parser allocates a value element whole before reading it, so an
    // element that claims to reach past the data is refused as damaged (a 40-byte file asked for
    // 81 GB).
    uint64_t windowSize = 0;

    webm::Status OnElementBegin(const webm::ElementMetadata& m, webm::Action* action) override
    {
        *action = webm::Action::kRead;
        if (m.size != webm::kUnknownElementSize && m.position != webm::kUnknownElementPosition &&
            (m.position > windowSize || m.header_size > windowSize - m.position || m.size > windowSize - m.position - m.header_size))
            return webm::Status(webm::Status::kInvalidElementSize);
        return webm::Status(webm::Status::kOkCompleted);
    }

    webm::Status OnSegmentBegin(const webm::ElementMetadata& m, webm::Action* action) override
    {
        m_SegmentData = m.position + m.header_size;
        *action = webm::Action::kRead;
        return webm::Status(webm::Status::kOkCompleted);
    }
    webm::Status OnCuePoint(const webm::ElementMetadata&, const webm::CuePoint& point) override
    {
        for (const webm::Element<webm::CueTrackPositions>& p : point.cue_track_positions)
            cues.push_back({int64_t(point.time.value()) * int64_t(timecodeScale), p.value().track.value(),
                            m_SegmentData + p.value().cluster_position.value()});
        return webm::Status(webm::Status::kOkCompleted);
    }
    webm::Status OnBlockGroupEnd(const webm::ElementMetadata&, const webm::BlockGroup& group) override
    {
        if (!blocks.empty() && group.additions.is_present())
            for (const webm::Element<webm::BlockMore>& more : group.additions.value().block_mores)
                if (more.value().id.value() == 1)
                    blocks.back().alpha = more.value().data.value();
        return webm::Status(webm::Status::kOkCompleted);
    }

    webm::Status OnInfo(const webm::ElementMetadata&, const webm::Info& info) override
    {
        timecodeScale = info.timecode_scale.value();
        durationTicks = info.duration.is_present() ? info.duration.value() : 0.0;
        return webm::Status(webm::Status::kOkCompleted);
    }
    webm::Status OnTrackEntry(const webm::ElementMetadata&, const webm::TrackEntry& entry) override
    {
        TrackInfo t;
        t.number = entry.track_number.value();
        t.type = entry.track_type.value();
        t.codec = entry.codec_id.value();
        t.codecPrivate = entry.codec_private.value();
        t.language = entry.language.value();
        t.defaultDuration = entry.default_duration.value();
        if (entry.video.is_present())
        {
            t.frameRate = entry.video.value().frame_rate.value();
            t.width = entry.video.value().pixel_width.value();
            t.height = entry.video.value().pixel_height.value();
            t.displayWidth = entry.video.value().display_width.is_present() ? entry.video.value().display_width.value() : t.width;
            t.displayHeight = entry.video.value().display_height.is_present() ? entry.video.value().display_height.value() : t.height;
            t.alphaMode = entry.video.value().alpha_mode.value();
        }
        if (entry.audio.is_present())
        {
            t.sampleRate = entry.audio.value().sampling_frequency.value();
            t.channels = entry.audio.value().channels.value();
        }
        tracks.push_back(std::move(t));
        return webm::Status(webm::Status::kOkCompleted);
    }
    webm::Status OnClusterBegin(const webm::ElementMetadata& m, const webm::Cluster& cluster, webm::Action* action) override
    {
        m_ClusterTime = cluster.timecode.value();
        m_ClusterPosition = m.position;
        *action = webm::Action::kRead;
        return webm::Status(webm::Status::kOkCompleted);
    }
    webm::Status OnSimpleBlockBegin(const webm::ElementMetadata&, const webm::SimpleBlock& block, webm::Action* action) override
    {
        BeginBlock(block.track_number, block.timecode);
        *action = webm::Action::kRead;
        return webm::Status(webm::Status::kOkCompleted);
    }
    webm::Status OnBlockBegin(const webm::ElementMetadata&, const webm::Block& block, webm::Action* action) override
    {
        BeginBlock(block.track_number, block.timecode);
        *action = webm::Action::kRead;
        return webm::Status(webm::Status::kOkCompleted);
    }
    webm::Status OnFrame(const webm::FrameMetadata& metadata, webm::Reader* reader, std::uint64_t* remaining) override
    {
        if (!blocks.empty())
            blocks.back().frames.push_back({metadata.position, metadata.size});
        return Skip(reader, remaining);
    }

private:
    void BeginBlock(uint64_t track, int16_t timecode)
    {
        const int64_t ticks = int64_t(m_ClusterTime) + timecode;
        blocks.push_back({track, ticks * int64_t(timecodeScale), {}, m_ClusterPosition, {}});
    }
    uint64_t m_ClusterTime = 0;
    uint64_t m_ClusterPosition = 0;
    uint64_t m_SegmentData = 0;
};

// A Vorbis track: its three headers from the codec-private data, then one packet per frame.
class VorbisAudioTrack
{
public:
    ~VorbisAudioTrack()
    {
        if (m_Ok)
        {
            vorbis_block_clear(&m_Block);
            vorbis_dsp_clear(&m_Dsp);
        }
        vorbis_comment_clear(&m_Comment);
        vorbis_info_clear(&m_Info);
    }

    // Null (after the message) when the codec is not Vorbis or its headers are refused.
    static std::unique_ptr<VorbisAudioTrack> Create(const TrackInfo& track, int index, const std::string& path)
    {
        if (track.codec.compare(0, 8, "A_VORBIS") != 0)
        {
            const std::string shown = track.codec.size() > 2 && track.codec.compare(0, 2, "A_") == 0 ? track.codec.substr(2) : track.codec;
            ErrorString(FormatString("Error: Unsupported codec '%s' found in audio track %i of %s", shown.c_str(), index,
                                     path.c_str())
                            .c_str());
            return nullptr;
        }
        std::unique_ptr<VorbisAudioTrack> t(new VorbisAudioTrack());
        t->m_Number = track.number;
        t->m_Language = track.language;
        if (!t->ReadHeaders(track.codecPrivate))
            return nullptr;
        return t;
    }

    uint64_t GetNumber() const { return m_Number; }
    const std::string& GetLanguage() const { return m_Language; }
    uint16_t GetChannels() const { return uint16_t(m_Info.channels); }
    uint32_t GetSampleRate() const { return uint32_t(m_Info.rate); }
    bool m_Enabled = true;
    std::vector<float> m_Samples;

    void Decode(std::vector<uint8_t>& bytes)
    {
        ogg_packet packet{};
        packet.packet = bytes.data();
        packet.bytes = long(bytes.size());
        packet.granulepos = -1;
        packet.packetno = ++m_PacketCount;
        if (vorbis_synthesis(&m_Block, &packet) != 0 || vorbis_synthesis_blockin(&m_Dsp, &m_Block) != 0)
            return;
        float** pcm = nullptr;
        const int channels = m_Info.channels;
        int frames;
        while ((frames = vorbis_synthesis_pcmout(&m_Dsp, &pcm)) > 0)
        {
            const size_t base = m_Samples.size();
            m_Samples.resize(base + size_t(frames) * size_t(channels));
            for (int i = 0; i < frames; ++i)
                for (int c = 0; c < channels; ++c)
                    m_Samples[base + size_t(i) * size_t(channels) + size_t(c)] = pcm[c][i];
            vorbis_synthesis_read(&m_Dsp, frames);
        }
    }

    // Starts the decoder over (after a rewind, a seek or a skip): no carried-over block.
    void Restart()
    {
        if (m_Ok)
            vorbis_synthesis_restart(&m_Dsp);
        m_Samples.clear();
    }

private:
    VorbisAudioTrack()
    {
        vorbis_info_init(&m_Info);
        vorbis_comment_init(&m_Comment);
    }

    // Xiph lacing: 2 (three packets), the first two sizes as runs of 255 ended by a smaller byte.
    bool ReadHeaders(const std::vector<uint8_t>& data)
    {
        if (data.empty() || data[0] != 2)
            return false;
        size_t at = 1;
        size_t sizes[2] = {0, 0};
        for (size_t& size : sizes)
        {
            while (at < data.size() && data[at] == 255)
                size += data[at++];
            if (at >= data.size())
                return false;
            size += data[at++];
        }
        if (sizes[0] > data.size() - at || sizes[1] > data.size() - at - sizes[0])
            return false;
        const size_t starts[3] = {at, at + sizes[0], at + sizes[0] + sizes[1]};
        const size_t lengths[3] = {sizes[0], sizes[1], data.size() - starts[2]};
        for (int i = 0; i < 3; ++i)
        {
            ogg_packet packet{};
            packet.packet = const_cast<unsigned char*>(data.data() + starts[i]);
            packet.bytes = long(lengths[i]);
            packet.b_o_s = i == 0;
            packet.packetno = i;
            if (i == 0 && vorbis_synthesis_idheader(&packet) != 1)
                return false;
            if (vorbis_synthesis_headerin(&m_Info, &m_Comment, &packet) != 0)
                return false;
        }
        if (vorbis_synthesis_init(&m_Dsp, &m_Info) != 0)
            return false;
        vorbis_block_init(&m_Dsp, &m_Block);
        m_Ok = true;
        return true;
    }

    uint64_t m_Number = 0;
    std::string m_Language;
    int64_t m_PacketCount = 0;
    bool m_Ok = false;
    vorbis_info m_Info;
    vorbis_comment m_Comment;
    vorbis_dsp_state m_Dsp;
    vorbis_block m_Block;
};

class WebMMedia : public VideoMedia
{
public:
    WebMMedia() { ++g_LiveWebMMedia; }
    ~WebMMedia() override
    {
        Close();
        --g_LiveWebMMedia;
    }

    using VideoMedia::Open;
    bool Open(const std::string& path, uint64_t offset, uint64_t size, const MediaHints* hints) override
    {
        Close();
        m_Path = path;
        m_Reader = std::make_unique<FileWindowReader>();
        if (!m_Reader->Open(path, offset, size))
            return Fail("Error: Unable to read movie header for %s\n\nmkvparser::EBMLHeader::Parse() failed");
        SegmentIndexer index;
        index.windowSize = m_Reader->Size();
        webm::WebmParser parser;
        const webm::Status status = parser.Feed(&index, m_Reader.get());
        if (!status.completed_ok())
            return Fail(index.tracks.empty() ? "Error: Unable to read movie header for %s\n\nmkvparser::Segment::CreateInstance() failed"
                                             : "Error: Unable to read movie header for %s\n\nmkvparser::Segment::Load() failed");
        const TrackInfo* videoTrack = nullptr;
        std::vector<const TrackInfo*> audio;
        for (const TrackInfo& t : index.tracks)
        {
            if (t.type == webm::TrackType::kVideo && videoTrack == nullptr)
                videoTrack = &t;
            else if (t.type == webm::TrackType::kAudio)
                audio.push_back(&t);
        }
        if (videoTrack == nullptr)
            return Fail("Error: No video tracks were found in %s");
        if (videoTrack->codec.compare(0, 5, "V_VP8") != 0)
        {
            const std::string shown = videoTrack->codec.size() > 2 && videoTrack->codec.compare(0, 2, "V_") == 0
                                          ? videoTrack->codec.substr(2)
                                          : videoTrack->codec;
            ErrorString(FormatString("Error: Unsupported video codec '%s' found in %s", shown.c_str(), path.c_str()).c_str());
            Release();
            return false;
        }
        m_VideoTrack = videoTrack->number;
        m_Blocks = std::move(index.blocks);
        m_Cues = std::move(index.cues);
        double rate = videoTrack->frameRate;
        if (rate == 0.0 && videoTrack->defaultDuration >= 1)
            rate = 1e9 / double(videoTrack->defaultDuration);
        for (size_t j = 0; j < audio.size(); ++j)
            m_Audio.push_back(VorbisAudioTrack::Create(*audio[j], int(j), path));
        if (!(rate > 0.0 && rate <= 120.0))
            rate = EstimateFrameRate();

        // Sizes beyond what a texture can hold are refused as damaged.
        constexpr uint64_t kMaxSide = 16384;
        if (videoTrack->width == 0 || videoTrack->height == 0 || videoTrack->width > kMaxSide || videoTrack->height > kMaxSide)
            return Fail("Error: Unable to read movie header for %s\n\nmkvparser::Segment::Load() failed");
        m_PixelWidth = uint32_t(videoTrack->width);
        m_PixelHeight = uint32_t(videoTrack->height);
        m_HasAlphaStream = videoTrack->alphaMode != 0;
        const vpx_codec_dec_cfg_t config = {1, m_PixelWidth, m_PixelHeight};
        if (vpx_codec_dec_init(&m_Decoder, vpx_codec_vp8_dx(), &config, 0) != VPX_CODEC_OK)
            return Fail("Error: Unable to start the VP8 decoder for %s");
        m_DecoderReady = true;
        if (m_HasAlphaStream)
        {
            if (vpx_codec_dec_init(&m_AlphaDecoder, vpx_codec_vp8_dx(), &config, 0) != VPX_CODEC_OK)
                return Fail("Error: Unable to start the VP8 decoder for %s");
            m_AlphaReady = true;
        }
        m_SplitAlpha = hints != nullptr && OutputFormatHasAlpha(hints->outputFormatHint) && hints->splitAlpha == 1;
        m_PictureWidth = m_SplitAlpha && !m_HasAlphaStream ? m_PixelWidth / 2 : m_PixelWidth;

        const double durationNs = index.durationTicks * double(index.timecodeScale);
        m_Attributes = MediaAttributes();
        m_Attributes.kind = kMediaKindWebM;
        m_Attributes.width = m_PictureWidth;
        m_Attributes.height = m_PixelHeight;
        m_Attributes.frameRate = rate;
        // The duration plus half a frame, in frames. The duration is the file's: a NaN or negative
        // count gives 0 and one beyond the integers the largest count (a cast would be undefined).
        const double frames = rate * (durationNs + (rate > 0.0 ? std::trunc(5e8 / rate) : 0.0)) / 1e9;
        m_Attributes.frameCount = !(frames >= 0.0) ? 0
                                  : frames >= 9223372036854775807.0 ? std::numeric_limits<int64_t>::max()
                                                                    : int64_t(frames);
        const uint64_t across = uint64_t(m_PixelHeight) * videoTrack->displayWidth;
        const uint64_t down = uint64_t(m_PixelWidth) * videoTrack->displayHeight;
        const uint64_t g = across != 0 && down != 0 ? std::gcd(across, down) : 0;
        m_Attributes.pixelAspectNumerator = g != 0 ? uint32_t(std::min<uint64_t>(across / g, UINT32_MAX)) : 1;
        m_Attributes.pixelAspectDenominator = g != 0 ? uint32_t(std::min<uint64_t>(down / g, UINT32_MAX)) : 1;
        m_Attributes.outputFormatHint = m_SplitAlpha ? hints->outputFormatHint : m_HasAlphaStream ? 1 : 0;
        for (const std::unique_ptr<VorbisAudioTrack>& t : m_Audio)
        {
            MediaAudioTrack track;
            if (t)
            {
                track.channels = t->GetChannels();
                track.sampleRate = t->GetSampleRate();
                track.language = t->GetLanguage();
            }
            m_Attributes.audioTracks.push_back(track);
        }
        m_Cursor = 0;
        m_LastTimestamp = 0;
        m_CurrentTime = 0.0;
        m_Open = true;
        return true;
    }

    void Close() override
    {
        if (!m_Open && m_Reader == nullptr)
            return;
        Release();
        m_Attributes = MediaAttributes();
        m_CurrentTime = 0.0;
        m_Open = false;
    }

    const MediaAttributes& GetAttributes() const override { return m_Attributes; }

    bool SetAudioTrackEnabled(uint16_t track, bool enabled) override
    {
        if (track >= m_Audio.size() || !m_Audio[track])
            return false;
        m_Audio[track]->m_Enabled = enabled;
        return true;
    }

    bool DecodeNextFrame(FrameInfo* info) override { return DecodeFrame(nullptr, info); }

    bool DecodeFrame(const ImageView* image, FrameInfo* info) override
    {
        Picture picture;
        if (!DecodeNext(picture, info))
            return false;
        if (image == nullptr)
            return true;
        if (!image->IsValid() || image->GetFormat() != kTexFormatRGBA32 || uint32_t(image->GetWidth()) != m_PictureWidth ||
            uint32_t(image->GetHeight()) != m_PixelHeight)
            return false;
        const vpx_image_t& p = *picture.colour;
        YUV420Converter converter;
        converter.y = p.planes[VPX_PLANE_Y];
        converter.cb = p.planes[VPX_PLANE_U];
        converter.cr = p.planes[VPX_PLANE_V];
        converter.yStride = p.stride[VPX_PLANE_Y];
        converter.cbStride = p.stride[VPX_PLANE_U];
        converter.crStride = p.stride[VPX_PLANE_V];
        const bool outputAlpha = OutputFormatHasAlpha(m_Attributes.outputFormatHint);
        if (outputAlpha && picture.alpha != nullptr)
        {
            converter.a = picture.alpha->planes[VPX_PLANE_Y];
            converter.aStride = picture.alpha->stride[VPX_PLANE_Y];
            converter.flags = kYUVOutputAlpha | kYUVAlphaPlane;
        }
        else if (outputAlpha && 2 * m_PictureWidth <= p.d_w)
            converter.flags = kYUVOutputAlpha;
        // Otherwise opaque: an alpha stream without this frame's alpha block.
        ConvertYUV420ToRGBA(converter, *image);
        return true;
    }

    bool DecodeFrameYUV(const ImageView* y, const ImageView* u, const ImageView* v, FrameInfo* info) override
    {
        Picture picture;
        if (!DecodeNext(picture, info))
            return false;
        if (y == nullptr || u == nullptr || v == nullptr)
            return true;
        for (const ImageView* plane : {y, u, v})
            if (!plane->IsValid() || plane->GetFormat() != kTexFormatAlpha8)
                return false;
        const vpx_image_t& p = *picture.colour;
        CopyPlane(p.planes[VPX_PLANE_Y], p.stride[VPX_PLANE_Y], p.d_w, p.d_h, *y, 0);
        if (picture.alpha != nullptr)
            CopyPlane(picture.alpha->planes[VPX_PLANE_Y], picture.alpha->stride[VPX_PLANE_Y], p.d_w, p.d_h, *y, p.d_w);
        else if (m_HasAlphaStream)
            FillPlane(*y, p.d_w, 255);
        const uint32_t cw = (p.d_w + p.x_chroma_shift) >> p.x_chroma_shift;
        const uint32_t ch = (p.d_h + p.y_chroma_shift) >> p.y_chroma_shift;
        CopyPlane(p.planes[VPX_PLANE_U], p.stride[VPX_PLANE_U], cw, ch, *u, 0);
        CopyPlane(p.planes[VPX_PLANE_V], p.stride[VPX_PLANE_V], cw, ch, *v, 0);
        return true;
    }

    bool Seek(double t, double tolerance) override
    {
        if (!m_Open)
            return false;
        const int64_t target = TimeToFrame(t);
        if (target < 0 || target >= m_Attributes.frameCount)
            return false;
        if (target == TimeToFrame(m_CurrentTime))
            return true;
        // The last cue of the video track at or before t, and that cluster's first video block
        // at or after the cue's time.
        const int64_t tNs = SecondsToNs(t);
        const CueRef* cue = nullptr;
        for (const CueRef& c : m_Cues)
            if (c.track == m_VideoTrack && c.timeNs <= tNs && (cue == nullptr || c.timeNs >= cue->timeNs))
                cue = &c;
        if (cue == nullptr)
            return false;
        size_t cueBlock = m_Blocks.size();
        for (size_t i = 0; i < m_Blocks.size(); ++i)
            if (m_Blocks[i].clusterPosition == cue->clusterPosition && m_Blocks[i].track == m_VideoTrack && m_Blocks[i].timeNs >= cue->timeNs)
            {
                cueBlock = i;
                break;
            }
        if (cueBlock == m_Blocks.size())
            return false;
        const double cueTime = double(m_Blocks[cueBlock].timeNs) / 1e9;
        const int64_t cueFrame = TimeToFrame(cueTime + tolerance);
        const int64_t targetFrame = TimeToFrame(t);
        if (t < m_CurrentTime || cueTime > m_CurrentTime || cueFrame >= targetFrame)
        {
            m_Cursor = cueBlock;
            m_LastTimestamp = m_Blocks[cueBlock].timeNs;
            m_CurrentTime = cueTime;
        }
        const std::vector<bool> enabled = PauseAudio();
        if (cueFrame < targetFrame)
        {
            const double step = m_Attributes.frameRate > 0.0 ? 1.0 / m_Attributes.frameRate : 0.0;
            Picture picture;
            FrameInfo info;
            while (m_CurrentTime + 2.0 * step <= t - tolerance && DecodeNext(picture, &info))
            {
            }
        }
        ResumeAudio(enabled);
        return true;
    }

    bool SkipFrames(int64_t count) override
    {
        if (count <= 0)
            return true;
        if (!m_Open)
            return false;
        const std::vector<bool> enabled = PauseAudio();
        bool ok = true;
        const double step = m_Attributes.frameRate > 0.0 ? 1.0 / m_Attributes.frameRate : 0.0;
        for (int64_t i = 0; i < count; ++i)
        {
            const int read = ReadNextFrame();
            if (read < 0)
            {
                ok = false;
                break;
            }
            if (read == 0)
            {
                Picture picture;
                DecodePackets(picture);
            }
            m_CurrentTime = double(m_LastTimestamp) / 1e9 + step;
        }
        ResumeAudio(enabled);
        return ok;
    }

    bool ReadAudioSamples(uint16_t track, std::vector<float>& buffer) override
    {
        if (track >= m_Audio.size() || !m_Audio[track])
            return false;
        std::vector<float>& samples = m_Audio[track]->m_Samples;
        const size_t n = buffer.size();
        if (n > 0 && n < samples.size())
        {
            std::copy(samples.begin(), samples.begin() + std::ptrdiff_t(n), buffer.begin());
            samples.erase(samples.begin(), samples.begin() + std::ptrdiff_t(n));
        }
        else
        {
            buffer.swap(samples);
            samples.clear();
        }
        return true;
    }

    bool Rewind() override
    {
        if (!m_Open)
            return false;
        m_Cursor = 0;
        m_LastTimestamp = 0;
        m_CurrentTime = 0.0;
        for (std::unique_ptr<VorbisAudioTrack>& t : m_Audio)
            if (t)
                t->Restart();
        return true;
    }

    int64_t GetFrameCount() const override { return m_Attributes.frameCount; }
    double GetTime() const override { return m_CurrentTime; }
    const std::string& GetPath() const override { return m_Path; }

private:
    struct Picture
    {
        vpx_image_t* colour = nullptr;
        vpx_image_t* alpha = nullptr; // null without an alpha stream or this frame's alpha block
    };

    static int64_t SecondsToNs(double t)
    {
        const double ns = t * 1e9;
        return !(ns == ns) ? 0 : ns >= 9.2e18 ? INT64_MAX : ns <= -9.2e18 ? INT64_MIN : int64_t(ns);
    }

    bool Fail(const char* format)
    {
        ErrorString(FormatString(format, m_Path.c_str()).c_str());
        Release();
        return false;
    }

    void Release()
    {
        if (m_DecoderReady)
            vpx_codec_destroy(&m_Decoder);
        if (m_AlphaReady)
            vpx_codec_destroy(&m_AlphaDecoder);
        m_DecoderReady = m_AlphaReady = false;
        m_Audio.clear();
        m_Blocks.clear();
        m_Cues.clear();
        m_Reader.reset();
        m_Cursor = 0;
    }

    // Reads and decodes the next frame, moving the time on; false at the end (the frame count
    // becomes the true one) or when the frame cannot be read or decoded.
    bool DecodeNext(Picture& picture, FrameInfo* info)
    {
        if (!m_Open)
            return false;
        const int result = ReadNextFrame();
        if (result == 1)
        {
            // The true count: one past the last frame read.
            const int64_t frame = TimeToFrame(double(m_LastTimestamp) / 1e9);
            m_Attributes.frameCount = frame < INT64_MAX ? frame + 1 : frame;
            if (info != nullptr)
                *info = {frame, double(m_LastTimestamp) / 1e9};
            return false;
        }
        if (result != 0 || !DecodePackets(picture))
            return false;
        m_CurrentTime = double(m_LastTimestamp) / 1e9;
        if (info != nullptr)
            *info = {TimeToFrame(m_CurrentTime), m_CurrentTime};
        if (m_Attributes.frameRate > 0.0)
            m_CurrentTime += 1.0 / m_Attributes.frameRate;
        return true;
    }

    bool DecodePackets(Picture& picture)
    {
        picture.colour = DecodePacket(m_Decoder, m_VideoPacket);
        if (picture.colour == nullptr)
            return false;
        picture.alpha = nullptr;
        if (m_AlphaReady && !m_AlphaPacket.empty())
        {
            picture.alpha = DecodePacket(m_AlphaDecoder, m_AlphaPacket);
            if (picture.alpha == nullptr)
                return false;
        }
        return true;
    }

    // The decoded picture, flipped to bottom-up rows; null when the packet does not decode or the
    // picture is not the container's size (a frame of another size would overrun every image
    // sized from the container).
    vpx_image_t* DecodePacket(vpx_codec_ctx_t& decoder, const std::vector<uint8_t>& packet)
    {
        if (!m_DecoderReady || packet.empty() || packet.size() > UINT_MAX ||
            vpx_codec_decode(&decoder, packet.data(), unsigned(packet.size()), nullptr, 0) != VPX_CODEC_OK)
            return nullptr;
        vpx_codec_iter_t iterator = nullptr;
        vpx_image_t* image = vpx_codec_get_frame(&decoder, &iterator);
        if (image == nullptr || image->fmt != VPX_IMG_FMT_I420 || image->d_w != m_PixelWidth || image->d_h != m_PixelHeight)
            return nullptr;
        vpx_img_flip(image);
        return image;
    }

    // Rows of a plane (signed stride) into an 8-bit image at column x, clipped to the image.
    static void CopyPlane(const uint8_t* source, int stride, uint32_t width, uint32_t height, const ImageView& target, uint32_t x)
    {
        if (x >= uint32_t(target.GetWidth()))
            return;
        const uint32_t columns = std::min(width, uint32_t(target.GetWidth()) - x);
        const uint32_t rows = std::min(height, uint32_t(target.GetHeight()));
        for (uint32_t r = 0; r < rows; ++r)
            std::memcpy(target.GetRowPtr(int32_t(r)) + x, source + ptrdiff_t(r) * stride, columns);
    }
    static void FillPlane(const ImageView& target, uint32_t x, uint8_t value)
    {
        if (x >= uint32_t(target.GetWidth()))
            return;
        for (int32_t r = 0; r < target.GetHeight(); ++r)
            std::memset(target.GetRowPtr(r) + x, value, size_t(uint32_t(target.GetWidth()) - x));
    }

    // Seeks and skips decode pictures only: the sound of the frames passed is not played.
    std::vector<bool> PauseAudio()
    {
        std::vector<bool> enabled;
        for (std::unique_ptr<VorbisAudioTrack>& t : m_Audio)
        {
            enabled.push_back(t && t->m_Enabled);
            if (t)
                t->m_Enabled = false;
        }
        return enabled;
    }
    void ResumeAudio(const std::vector<bool>& enabled)
    {
        for (size_t i = 0; i < m_Audio.size(); ++i)
            if (m_Audio[i])
            {
                m_Audio[i]->m_Enabled = enabled[i];
                if (enabled[i])
                    m_Audio[i]->Restart();
            }
    }

    // 0: a video frame was read (audio blocks before it went to their tracks); 1: end of stream
    // with nothing read; -1: a read error.
    int ReadNextFrame()
    {
        m_VideoPacket.clear();
        m_AlphaPacket.clear();
        for (; m_Cursor < m_Blocks.size(); ++m_Cursor)
        {
            const BlockEntry& block = m_Blocks[m_Cursor];
            if (block.track == m_VideoTrack)
            {
                if (!block.frames.empty() && !ReadFrame(block.frames[0], m_VideoPacket))
                    return -1;
                m_AlphaPacket = block.alpha;
                m_LastTimestamp = block.timeNs;
                ++m_Cursor;
                return 0;
            }
            for (size_t j = 0; j < m_Audio.size(); ++j)
            {
                VorbisAudioTrack* track = m_Audio[j].get();
                if (track == nullptr || track->GetNumber() != block.track || !track->m_Enabled)
                    continue;
                for (const FrameRef& frame : block.frames)
                {
                    if (!ReadFrame(frame, m_AudioPacket))
                        return -1;
                    track->Decode(m_AudioPacket);
                }
            }
        }
        return 1;
    }

    bool ReadFrame(const FrameRef& frame, std::vector<uint8_t>& out)
    {
        out.resize(size_t(frame.size));
        return m_Reader->ReadAt(frame.position, out.size(), out.data());
    }

    // Without a usable rate: from the timestamps of the first second (at most 50 frames).
    double EstimateFrameRate() const
    {
        int n = 0, k = 0;
        int64_t first = 0, last = 0;
        bool seenNonZero = false;
        for (const BlockEntry& b : m_Blocks)
        {
            if (b.track != m_VideoTrack)
                continue;
            if (last >= 1000000000 || n >= 50)
                break;
            ++n;
            last = b.timeNs;
            if (!seenNonZero && b.timeNs != 0)
            {
                seenNonZero = true;
                first = b.timeNs;
                k = n - 1;
            }
        }
        if (last == first)
            return 0.0;
        return (double(n - k) * 1e9 - 1e9) / double(last - first);
    }

    std::string m_Path;
    std::unique_ptr<FileWindowReader> m_Reader;
    std::vector<BlockEntry> m_Blocks;
    std::vector<CueRef> m_Cues;
    std::vector<std::unique_ptr<VorbisAudioTrack>> m_Audio;
    MediaAttributes m_Attributes;
    uint64_t m_VideoTrack = 0;
    size_t m_Cursor = 0;
    int64_t m_LastTimestamp = 0;
    double m_CurrentTime = -1.0;
    bool m_Open = false;
    std::vector<uint8_t> m_VideoPacket, m_AlphaPacket, m_AudioPacket;
    vpx_codec_ctx_t m_Decoder{};
    vpx_codec_ctx_t m_AlphaDecoder{};
    bool m_DecoderReady = false, m_AlphaReady = false;
    bool m_HasAlphaStream = false, m_SplitAlpha = false;
    uint32_t m_PixelWidth = 0, m_PixelHeight = 0, m_PictureWidth = 0;
};
} // namespace

int32_t MediaKindFromPath(const std::string& path)
{
    const std::string ext = LowerExtension(path);
    for (const char* e : {"mov", "dv", "mp4", "m4v", "mpg", "mpeg"})
        if (ext == e)
            return kMediaKindQuickTime;
    if (ext == "ogv")
        return kMediaKindOgg;
    for (const char* e : {"vp8", "webm", "resource"})
        if (ext == e)
            return kMediaKindWebM;
    // A URL other than a file address is left to the platform's playback.
    size_t letters = 0;
    while (letters < path.size() && std::isalpha(static_cast<unsigned char>(path[letters])))
        ++letters;
    const bool isUrl = letters > 0 && path.compare(letters, 3, "://") == 0;
    if (!isUrl)
        return kMediaKindUndetermined;
    std::string scheme = path.substr(0, letters);
    for (char& c : scheme)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return scheme == "file" ? kMediaKindUndetermined : kMediaKindQuickTime;
}

std::unique_ptr<VideoMedia> CreateMedia(int32_t kind)
{
    if (kind == kMediaKindWebM)
        return std::make_unique<WebMMedia>();
    return nullptr;
}

int GetLiveWebMMediaCount()
{
    return g_LiveWebMMedia;
}
} // namespace video
