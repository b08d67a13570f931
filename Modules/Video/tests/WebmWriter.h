#pragma once
// Writes small WebM files for the video tests: a video track whose frames are placeholder bytes
// (nothing here decodes pictures) and audio tracks of Vorbis-encoded sine tones (libvorbisenc), or
// of another codec with no blocks. Elements are written with 8-byte sizes; one cluster per second.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <vorbis/vorbisenc.h>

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

struct Clip
{
    std::string videoCodec = "V_VP8";
    bool withVideo = true;
    uint64_t defaultDurationNs = 40000000; // 25 frames per second; 0: none
    double seconds = 2.0;
    std::vector<AudioTrack> audio = {AudioTrack()};
};

struct Packet
{
    int64_t timeMs;
    uint64_t track;
    Bytes data;
};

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
                packets.push_back({lastGranule * 1000 / t.rate, trackNumber, Bytes(op.packet, op.packet + op.bytes)});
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
        Bytes entry = Cat({El(0xD7, Uint(number)), El(0x73C5, Uint(number)), El(0x83, Uint(1)), El(0x86, Text(clip.videoCodec)),
                           El(0xE0, Cat({El(0xB0, Uint(16)), El(0xBA, Uint(16))}))});
        if (clip.defaultDurationNs != 0)
            entry = Cat({entry, El(0x23E383, Uint(clip.defaultDurationNs))});
        tracks = Cat({tracks, El(0xAE, entry)});
        const double step = clip.defaultDurationNs != 0 ? double(clip.defaultDurationNs) / 1e6 : 40.0;
        for (int64_t i = 0; double(i) * step < clip.seconds * 1000.0 - 0.5; ++i)
            packets.push_back({int64_t(double(i) * step), number, Bytes{0x9d, 0x01, 0x2a, uint8_t(i)}});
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

    Bytes clusters;
    size_t at = 0;
    for (int64_t start = 0; at < packets.size(); start += 1000)
    {
        Bytes body = El(0xE7, Uint(uint64_t(start)));
        for (; at < packets.size() && packets[at].timeMs < start + 1000; ++at)
        {
            const Packet& p = packets[at];
            const int16_t rel = int16_t(p.timeMs - start);
            Bytes block{uint8_t(0x80 | p.track), uint8_t(uint16_t(rel) >> 8), uint8_t(rel), 0x80};
            block.insert(block.end(), p.data.begin(), p.data.end());
            body = Cat({body, El(0xA3, block)});
        }
        clusters = Cat({clusters, El(0x1F43B675, body)});
    }
    const Bytes info = El(0x1549A966, Cat({El(0x2AD7B1, Uint(1000000)), El(0x4489, Float(clip.seconds * 1000.0))}));
    const Bytes header = El(0x1A45DFA3, Cat({El(0x4286, Uint(1)), El(0x42F7, Uint(1)), El(0x42F2, Uint(4)), El(0x42F3, Uint(8)),
                                             El(0x4282, Text("webm")), El(0x4287, Uint(2)), El(0x4285, Uint(2))}));
    return Cat({header, El(0x18538067, Cat({info, El(0x1654AE6B, tracks), clusters}))});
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
