// fuzz-deps: vivov_file
// Fuzz target for the archive reader and the streaming converter: bundles are downloaded and player data can be replaced on
// disk, so every byte sequence must either open and read or be refused; nothing may crash, hang,
// read outside the data or allocate from an unchecked size or count.

#include "fuzz/ArchiveReaderFuzz.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/File/ArchiveCompression.h"
#include "Runtime/File/ArchiveFileSystem.h"
#include "Runtime/File/ArchiveStorageConverter.h"
#include "Runtime/File/ArchiveStorageReader.h"
#include "Runtime/File/ArchiveWriter.h"
#include "Runtime/File/MemoryFile.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
// Reads are capped so that a tiny input claiming a huge stream stays quick.
constexpr uint64_t kMaxBytesRead = 1u << 20;
constexpr uint64_t kPiece = 4096;

// Begins a recompression into the memory file system as soon as the header is known.
struct FuzzConverterListener final : IArchiveStorageConverterListener
{
    bool OnArchiveHeaderReady(ArchiveStorageConverter& converter, ArchiveStorageReader&) override
    {
        return converter.BeginOutput("mem:/fuzz-output", kArchiveCompressionLz4, 65536, 5, true);
    }
    bool OnArchiveDirectoryReady(ArchiveStorageConverter&, ArchiveStorageReader&) override { return true; }
};

// The same bytes as a download through the streaming converter.
void ConvertInput(const uint8_t* data, size_t size)
{
    FileSystem* fs = GetFileSystem();
    if (fs == nullptr || fs->AcquireMemoryFileSystem() == nullptr)
        return;
    {
        FuzzConverterListener listener;
        ArchiveStorageConverter converter(&listener, false);
        for (size_t at = 0; at < size; at += 1000)
            if (converter.FeedData(data + at, std::min<size_t>(1000, size - at)) < 0)
                break;
        converter.FinishOutput(nullptr);
        converter.EstimateStoredSize();
    }
    fs->ReleaseMemoryFileSystem();
}
}

bool ArchiveReaderFuzzOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    ArchiveStorageReader* reader = VIVOV_NEW(ArchiveStorageReader, kMemFile, kMemFile);
    const int result = OpenArchiveStorage(reader, MakeMemoryFileEntry(kMemFile, kFileModeRead, bytes.data(), bytes.size()), 0, false, false);
    if (result == 0)
    {
        std::vector<uint8_t> buffer(kPiece);
        uint64_t total = 0;
        for (size_t i = 0; i < reader->GetNodes().size() && total < kMaxBytesRead; ++i)
        {
            const ArchiveNode node = reader->GetNodes()[i];
            for (uint64_t at = 0; at < node.size && total < kMaxBytesRead; at += kPiece)
            {
                uint64_t got = 0;
                if (!reader->Read(node.offset + at, kPiece, buffer.data(), &got) || got == 0)
                    break;
                total += got;
            }
        }
        for (uint64_t at = 0; at < reader->GetDataStreamSize() && total < kMaxBytesRead; at += kPiece)
        {
            uint64_t got = 0;
            if (!reader->Read(at, kPiece, buffer.data(), &got) || got == 0)
                break;
            total += got;
        }
        // A large read through the whole-block path, into a buffer of bounded size.
        std::vector<uint8_t> large(static_cast<size_t>(std::min<uint64_t>(reader->GetDataStreamSize(), kMaxBytesRead)));
        uint64_t got = 0;
        reader->Read(0, large.size(), large.data(), &got);
        reader->HasCompressedStreamedBlocks();
    }
    reader->Release();
    ConvertInput(data, size);
    return result == 0;
}

std::vector<std::vector<uint8_t>> BuildArchiveReaderSamples()
{
    if (GetFileSystem() == nullptr)
        CreateFileSystem();
    char pattern[] = "/tmp/vivov-archive-seed-XXXXXX";
    const int fd = mkstemp(pattern);
    if (fd >= 0)
        close(fd);
    const std::string path = pattern;
    std::vector<std::vector<uint8_t>> samples;
    struct Layout
    {
        uint32_t code;
        bool directoryFirst;
        bool streamed;
    };
    const Layout layouts[] = { { kArchiveCompressionLz4, false, false }, { kArchiveCompressionNone, true, false }, { kArchiveCompressionNone, false, true } };
    for (const Layout& l : layouts)
    {
        std::string text;
        for (int i = 0; text.size() < 1500; ++i)
            text += "tree house ball " + std::to_string(i * 7 % 13) + " ";
        ArchiveWriter writer;
        if (!writer.Open(path.c_str(), l.directoryFirst, true) || !writer.BeginBlock(l.streamed, l.code, 5, l.streamed ? 0xFFFFFFFFu : 512))
            continue;
        writer.AddData(text.data(), text.size());
        writer.AddNode("globalgamemanagers", kArchiveNodeSerializedFile, 0, 1000);
        writer.AddNode("sub/level0", kArchiveNodeSerializedFile, 1000, text.size() - 1000);
        if (!writer.Finish(nullptr))
            continue;
        std::ifstream in(path, std::ios::binary);
        samples.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::remove(path.c_str());
    std::remove((path + ".tmp").c_str());
    return samples;
}

static bool QuietConsole(int32_t, const char*, va_list)
{
    return false;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_Ready = [] {
        SetConsoleHook(QuietConsole);
        RegisterArchiveFileSystems();
        CreateFileSystem();
        return true;
    }();
    (void)s_Ready;
    ArchiveReaderFuzzOneInput(data, size);
    return 0;
}
