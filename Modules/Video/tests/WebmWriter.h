#pragma once
// Writes small WebM files for the video tests: a video track of VP8 frames of solid colours
// (libvpx's encoder; a key frame starts every cluster), optionally with an alpha stream in block
// additions and with cues, and audio tracks of Vorbis-encoded sine tones (libvorbisenc), or of
// another codec with no blocks. Elements are written with 8-byte sizes; one cluster per second.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <vorbis/vorbisenc.h>
#include <vpx/vp8cx.h>
#include <vpx/vpx_encoder.h>

namespace webm_test
{
using Bytes = std::vector<uint8_t>;

// An element ID carries its own length marker: its bytes without the leading zero bytes.
inline void PutId(Bytes& out, uint32_t id)
{
    bool started = false;
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        const uint8_t byte = uint8_t(id >> shift);
        started = started || byte != 0;
        if (started)
            out.push_back(byte);
    }
}

inline void Element(Bytes& out, uint32_t id, const Bytes& body)
{
    PutId(out, id);
    out.push_back(0x01);
    for (int shift = 48; shift >= 0; shift -= 8)
        out.push_back(uint8_t(uint64_t(body.size()) >> shift));
    out.insert(out.end(), body.begin(), body.end());
}

inline Bytes Uint(uint64_t v)
{
    Bytes b;
    for (int shift = 56; shift >= 0; shift -= 8)
        if (!b.empty() || (v >> shift) != 0 || shift == 0)
            b.push_back(uint8_t(v >> shift));
    return b;
}

inline Bytes Float(double v)
{
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    Bytes b;
    for (int shift = 56; shift >= 0; shift -= 8)
        b.push_back(uint8_t(bits >> shift));
    return b;
}

inline Bytes Text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

inline Bytes El(uint32_t id, const Bytes& body)
{
    Bytes out;
    Element(out, id, body);
    return out;
}

struct AudioTrack
{
    std::string codec = "A_VORBIS";
    int channels = 2;
    int rate = 48000;
    float frequency = 440.0f;
    float amplitude = 0.5f;
};

// One frame's picture: a solid colour (limited-range YCbCr); when rightY is set, a right half of
// that luma with neutral chroma (a picture with its alpha beside the colour); when bottomY is set,
// the bottom half's luma.
struct Picture
{
    uint8_t y = 128, u = 128, v = 128;
    int rightY = -1;
    int bottomY = -1;
};

struct Clip
{
    std::string videoCodec = "V_VP8";
    bool withVideo = true;
    uint32_t width = 16, height = 16;
    uint32_t storedWidth = 0; // the track's pixel width when not 0 (a container that lies about its frames)
    std::vector<Picture> pictures = {Picture()}; // cycled over the frames
    std::vector<uint8_t> alpha;                  // per frame, cycled; empty: no alpha stream
    bool cues = false;
    uint64_t defaultDurationNs = 40000000; // 25 frames per second; 0: none
    double seconds = 2.0;
    std::vector<AudioTrack> audio = {AudioTrack()};
};

struct Packet
{
    int64_t timeMs;
    uint64_t track;
    Bytes data;
    Bytes alpha; // block addition 1
};

// VP8 frames of the given pictures (frames[i] is the picture of frame i); key frames where asked.
inline std::vector<Bytes> EncodeVP8(uint32_t width, uint32_t height, const std::vector<Picture>& frames, const std::vector<bool>& keys)
{
    vpx_codec_enc_cfg_t cfg;
    vpx_codec_enc_config_default(vpx_codec_vp8_cx(), &cfg, 0);
    cfg.g_w = width;
    cfg.g_h = height;
    cfg.g_timebase = {1, 1000};
    cfg.g_lag_in_frames = 0;
    cfg.rc_end_usage = VPX_VBR;
    cfg.rc_target_bitrate = 4000;
    cfg.rc_min_quantizer = 0;
    cfg.rc_max_quantizer = 4;
    cfg.kf_mode = VPX_KF_DISABLED;
    vpx_codec_ctx_t encoder;
    std::vector<Bytes> out;
    if (vpx_codec_enc_init(&encoder, vpx_codec_vp8_cx(), &cfg, 0) != VPX_CODEC_OK)
        return out;
    vpx_image_t image;
    vpx_img_alloc(&image, VPX_IMG_FMT_I420, width, height, 1);
    for (size_t i = 0; i < frames.size(); ++i)
    {
        const Picture& p = frames[i];
        for (uint32_t r = 0; r < height; ++r)
            for (uint32_t c = 0; c < width; ++c)
                image.planes[0][r * uint32_t(image.stride[0]) + c] = p.rightY >= 0 && c >= width / 2     ? uint8_t(p.rightY)
                                                                     : p.bottomY >= 0 && r >= height / 2 ? uint8_t(p.bottomY)
                                                                                                         : p.y;
        for (uint32_t r = 0; r < (height + 1) / 2; ++r)
            for (uint32_t c = 0; c < (width + 1) / 2; ++c)
            {
                const bool right = p.rightY >= 0 && c >= width / 4;
                image.planes[1][r * uint32_t(image.stride[1]) + c] = right ? 128 : p.u;
                image.planes[2][r * uint32_t(image.stride[2]) + c] = right ? 128 : p.v;
            }
        vpx_codec_encode(&encoder, &image, vpx_codec_pts_t(i * 40), 40, keys[i] ? VPX_EFLAG_FORCE_KF : 0, VPX_DL_GOOD_QUALITY);
        Bytes frame;
        vpx_codec_iter_t it = nullptr;
        while (const vpx_codec_cx_pkt_t* pkt = vpx_codec_get_cx_data(&encoder, &it))
            if (pkt->kind == VPX_CODEC_CX_FRAME_PKT)
                frame.insert(frame.end(), static_cast<const uint8_t*>(pkt->data.frame.buf),
                             static_cast<const uint8_t*>(pkt->data.frame.buf) + pkt->data.frame.sz);
        out.push_back(std::move(frame));
    }
    vpx_img_free(&image);
    vpx_codec_destroy(&encoder);
    return out;
}

// Vorbis headers (Xiph-laced codec-private data) and packets with their start times.
inline Bytes EncodeVorbis(const AudioTrack& t, double seconds, uint64_t trackNumber, std::vector<Packet>& packets)
{
    vorbis_info info;
    vorbis_info_init(&info);
    vorbis_encode_init_vbr(&info, t.channels, t.rate, 0.4f);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_packet h[3];
    vorbis_analysis_headerout(&dsp, &comment, &h[0], &h[1], &h[2]);
    Bytes priv{2};
    for (int i = 0; i < 2; ++i)
    {
        long size = h[i].bytes;
        while (size >= 255)
        {
            priv.push_back(255);
            size -= 255;
        }
        priv.push_back(uint8_t(size));
    }
    for (const ogg_packet& p : h)
        priv.insert(priv.end(), p.packet, p.packet + p.bytes);

    const long total = long(seconds * t.rate);
    int64_t lastGranule = 0;
    auto drain = [&] {
        while (vorbis_analysis_blockout(&dsp, &block) == 1)
        {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet op;
            while (vorbis_bitrate_flushpacket(&dsp, &op))
            {
                packets.push_back({lastGranule * 1000 / t.rate, trackNumber, Bytes(op.packet, op.packet + op.bytes), Bytes()});
                if (op.granulepos > 0)
                    lastGranule = op.granulepos;
            }
        }
    };
    for (long done = 0; done < total;)
    {
        const long n = std::min<long>(1024, total - done);
        float** buffer = vorbis_analysis_buffer(&dsp, int(n));
        for (long i = 0; i < n; ++i)
            for (int c = 0; c < t.channels; ++c)
                buffer[c][i] = t.amplitude * std::sin(2.0f * 3.14159265f * t.frequency * float(done + i) / float(t.rate));
        vorbis_analysis_wrote(&dsp, int(n));
        drain();
        done += n;
    }
    vorbis_analysis_wrote(&dsp, 0);
    drain();
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return priv;
}

inline Bytes Build(const Clip& clip)
{
    std::vector<Packet> packets;
    Bytes tracks;
    uint64_t number = 1;
    if (clip.withVideo)
    {
        Bytes video = Cat({El(0xB0, Uint(clip.storedWidth != 0 ? clip.storedWidth : clip.width)), El(0xBA, Uint(clip.height))});
        if (!clip.alpha.empty())
            video = Cat({video, El(0x53C0, Uint(1))});
        Bytes entry = Cat({El(0xD7, Uint(number)), El(0x73C5, Uint(number)), El(0x83, Uint(1)), El(0x86, Text(clip.videoCodec)),
                           El(0xE0, video)});
        if (clip.defaultDurationNs != 0)
            entry = Cat({entry, El(0x23E383, Uint(clip.defaultDurationNs))});
        tracks = Cat({tracks, El(0xAE, entry)});
        const double step = clip.defaultDurationNs != 0 ? double(clip.defaultDurationNs) / 1e6 : 40.0;
        std::vector<int64_t> times;
        std::vector<Picture> colour, alpha;
        std::vector<bool> keys;
        for (int64_t i = 0; double(i) * step < clip.seconds * 1000.0 - 0.5; ++i)
        {
            times.push_back(int64_t(double(i) * step));
            colour.push_back(clip.pictures[size_t(i) % clip.pictures.size()]);
            if (!clip.alpha.empty())
                alpha.push_back(Picture{clip.alpha[size_t(i) % clip.alpha.size()], 128, 128, -1, -1});
            keys.push_back(i == 0 || times.back() / 1000 != times[times.size() - 2] / 1000);
        }
        const std::vector<Bytes> frames = EncodeVP8(clip.width, clip.height, colour, keys);
        const std::vector<Bytes> alphaFrames = alpha.empty() ? std::vector<Bytes>() : EncodeVP8(clip.width, clip.height, alpha, keys);
        for (size_t i = 0; i < frames.size(); ++i)
            packets.push_back({times[i], number, frames[i], alphaFrames.empty() ? Bytes() : alphaFrames[i]});
        ++number;
    }
    for (const AudioTrack& a : clip.audio)
    {
        Bytes priv = a.codec == "A_VORBIS" ? EncodeVorbis(a, clip.seconds, number, packets) : Bytes{1, 2, 3};
        Bytes entry = Cat({El(0xD7, Uint(number)), El(0x73C5, Uint(number)), El(0x83, Uint(2)), El(0x86, Text(a.codec)),
                           El(0x63A2, priv), El(0xE1, Cat({El(0xB5, Float(a.rate)), El(0x9F, Uint(uint64_t(a.channels)))}))});
        tracks = Cat({tracks, El(0xAE, entry)});
        ++number;
    }
    std::stable_sort(packets.begin(), packets.end(), [](const Packet& a, const Packet& b) { return a.timeMs < b.timeMs; });

    const Bytes info = El(0x1549A966, Cat({El(0x2AD7B1, Uint(1000000)), El(0x4489, Float(clip.seconds * 1000.0))}));
    const Bytes trackList = El(0x1654AE6B, tracks);
    Bytes clusters, cuePoints;
    size_t at = 0;
    for (int64_t start = 0; at < packets.size(); start += 1000)
    {
        if (clip.withVideo)
            cuePoints = Cat({cuePoints, El(0xBB, Cat({El(0xB3, Uint(uint64_t(start))),
                                                      El(0xB7, Cat({El(0xF7, Uint(1)),
                                                                    El(0xF1, Uint(info.size() + trackList.size() + clusters.size()))}))}))});
        Bytes body = El(0xE7, Uint(uint64_t(start)));
        for (; at < packets.size() && packets[at].timeMs < start + 1000; ++at)
        {
            const Packet& p = packets[at];
            const int16_t rel = int16_t(p.timeMs - start);
            Bytes block{uint8_t(0x80 | p.track), uint8_t(uint16_t(rel) >> 8), uint8_t(rel), uint8_t(p.alpha.empty() ? 0x80 : 0x00)};
            block.insert(block.end(), p.data.begin(), p.data.end());
            if (p.alpha.empty())
                body = Cat({body, El(0xA3, block)});
            else
                body = Cat({body, El(0xA0, Cat({El(0xA1, block), El(0x75A1, El(0xA6, Cat({El(0xEE, Uint(1)), El(0xA5, p.alpha)})))}))});
        }
        clusters = Cat({clusters, El(0x1F43B675, body)});
    }
    const Bytes cues = clip.cues ? El(0x1C53BB6B, cuePoints) : Bytes();
    const Bytes header = El(0x1A45DFA3, Cat({El(0x4286, Uint(1)), El(0x42F7, Uint(1)), El(0x42F2, Uint(4)), El(0x42F3, Uint(8)),
                                             El(0x4282, Text("webm")), El(0x4287, Uint(2)), El(0x4285, Uint(2))}));
    return Cat({header, El(0x18538067, Cat({info, trackList, clusters, cues}))});
}

inline bool Write(const std::string& path, const Bytes& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    std::fclose(f);
    return ok;
}
} // namespace webm_test
