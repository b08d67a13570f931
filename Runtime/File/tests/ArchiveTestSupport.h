#pragma once
// Fixtures of the archive tests: archives made by the writer itself, LZMA blocks made with
// liblzma, hand-made current-form archives (for blocks the writer never produces) and byte helpers.

#include <lzma.h>
#include <cstdint>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>
#include "Runtime/File/ArchiveFormat.h"
#include "Runtime/File/ArchiveWriter.h"

namespace archivetest
{
inline std::vector<uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (uint8_t& b : v)
        b = static_cast<uint8_t>(rng());
    return v;
}

// Text-like bytes that compress well but not trivially.
inline std::vector<uint8_t> PatternBytes(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    static const char* words[] = { "tree ", "house ", "dog ", "cat ", "ball ", "sun ", "moon ", "boat " };
    std::vector<uint8_t> v;
    v.reserve(n);
    while (v.size() < n)
    {
        const char* w = words[rng() % 8];
        for (const char* c = w; *c != 0 && v.size() < n; ++c)
            v.push_back(static_cast<uint8_t>(*c));
    }
    return v;
}

// The "alone" form: 5 property bytes, an 8-byte size, then the stream.
inline std::vector<uint8_t> LzmaAlone(const std::vector<uint8_t>& data)
{
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    lzma_stream s = LZMA_STREAM_INIT;
    if (lzma_alone_encoder(&s, &options) != LZMA_OK)
        return {};
    std::vector<uint8_t> out(data.size() + data.size() / 2 + 4096);
    s.next_in = data.data();
    s.avail_in = data.size();
    s.next_out = out.data();
    s.avail_out = out.size();
    lzma_ret r = lzma_code(&s, LZMA_FINISH);
    out.resize(s.total_out);
    lzma_end(&s);
    return r == LZMA_STREAM_END ? out : std::vector<uint8_t>();
}

// An archive LZMA block: the 5 property bytes and the raw stream, without the size field.
inline std::vector<uint8_t> LzmaBlock(const std::vector<uint8_t>& data)
{
    std::vector<uint8_t> alone = LzmaAlone(data);
    if (alone.size() < 13)
        return {};
    std::vector<uint8_t> block(alone.begin(), alone.begin() + 5);
    block.insert(block.end(), alone.begin() + 13, alone.end());
    return block;
}

inline void PutU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(static_cast<uint8_t>(v >> s));
}

inline void PutU64(std::vector<uint8_t>& out, uint64_t v)
{
    PutU32(out, static_cast<uint32_t>(v >> 32));
    PutU32(out, static_cast<uint32_t>(v));
}

inline void PutString(std::vector<uint8_t>& out, const std::string& s)
{
    out.insert(out.end(), s.begin(), s.end());
    out.push_back(0);
}

// A header with the default strings: "VivovFS", "5.x.x", "9.4.30f1" and 27 bytes of numbers and
// terminators; the offsets of its fields.
constexpr size_t kDefaultHeaderSize = 8 + 4 + 6 + 9 + 8 + 4 + 4 + 4;
constexpr size_t kVersionOffset = 8;
constexpr size_t kArchiveSizeOffset = 27;
constexpr size_t kCompressedInfoSizeOffset = 35;
constexpr size_t kUncompressedInfoSizeOffset = 39;
constexpr size_t kFlagsOffset = 43;

struct HandBlock
{
    uint16_t flags;
    uint32_t uncompressedSize;
    std::vector<uint8_t> stored;
};

// A current-form archive with the blocks-info section (stored raw, with the directory) right after
// the header. `version` and the size fields can be spoiled by the caller afterwards.
inline std::vector<uint8_t> HandMadeArchive(const std::vector<HandBlock>& blocks, const std::vector<ArchiveNode>& nodes, uint32_t version = 6)
{
    std::vector<ArchiveBlockInfo> infos;
    for (const HandBlock& b : blocks)
        infos.push_back(ArchiveBlockInfo{ b.uncompressedSize, static_cast<uint32_t>(b.stored.size()), b.flags });
    const uint8_t hash[16] = {};
    std::vector<uint8_t> section = BuildArchiveBlocksInfo(hash, infos, nodes);
    std::vector<uint8_t> out;
    PutString(out, "VivovFS");
    PutU32(out, version);
    PutString(out, "5.x.x");
    PutString(out, "9.4.30f1");
    uint64_t stored = 0;
    for (const HandBlock& b : blocks)
        stored += b.stored.size();
    PutU64(out, kDefaultHeaderSize + section.size() + stored);
    PutU32(out, static_cast<uint32_t>(section.size()));
    PutU32(out, static_cast<uint32_t>(section.size()));
    PutU32(out, kArchiveDirectoryInBlocksInfo);
    out.insert(out.end(), section.begin(), section.end());
    for (const HandBlock& b : blocks)
        out.insert(out.end(), b.stored.begin(), b.stored.end());
    return out;
}


inline void SetU32At(std::vector<uint8_t>& bytes, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

// An archive written by the writer: one node per piece, laid one after the other in the stream.
inline bool WriteArchive(const std::string& path, const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files,
                         uint32_t code, uint32_t blockSize, bool directoryFirst = false, uint32_t* outCRC = nullptr)
{
    ArchiveWriter writer;
    if (!writer.Open(path.c_str(), directoryFirst, true) || !writer.BeginBlock(false, code, 5, blockSize))
        return false;
    uint64_t offset = 0;
    for (const auto& f : files)
    {
        if (!writer.AddData(f.second.data(), f.second.size()) || !writer.AddNode(f.first.c_str(), kArchiveNodeSerializedFile, offset, f.second.size()))
            return false;
        offset += f.second.size();
    }
    uint32_t crc = 0;
    bool ok = writer.Finish(&crc);
    if (outCRC != nullptr)
        *outCRC = crc;
    return ok;
}
} // namespace archivetest
