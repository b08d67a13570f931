#pragma once
// Compressors and decompressors chosen by the archive compression code, so that the archive
// reader, writer and converter never call a codec directly. The objects hold no state: everything
// a streamed decode needs lives in the stream object handed out by CreateStream.

#include <cstddef>
#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"

// Compression codes of archive blocks and of the blocks-info section.
enum ArchiveCompressionType : uint32_t
{
    kArchiveCompressionNone = 0,
    kArchiveCompressionLzma = 1,
    kArchiveCompressionLz4 = 2,
    kArchiveCompressionLz4HC = 3,
    kArchiveCompressionCount = 4, // codes from here on are not supported
};

class ICompressor
{
public:
    virtual ~ICompressor() = default;
    virtual uint32_t GetCompressionType() const = 0;
    virtual uint64_t GetMaxCompressedSize(uint64_t sourceSize) const = 0;
    // *destinationSize: the capacity on entry, the compressed size on success.
    virtual bool Compress(const void* source, uint64_t sourceSize, void* destination, uint64_t* destinationSize, int level) = 0;
    virtual bool CreateStream(void** stream, int level) = 0;
    virtual void DestroyStream(void** stream) = 0;
    virtual bool CompressStream(void* stream, const void* source, uint64_t* sourceSize, void* destination, uint64_t* destinationSize, bool finish) = 0;
};

class IDecompressor
{
public:
    virtual ~IDecompressor() = default;
    virtual uint32_t GetCompressionType() const = 0;
    // *sourceSize: the bytes given, then the bytes consumed; *destinationSize: the capacity, then
    // the bytes produced.
    virtual bool Decompress(const void* source, uint64_t* sourceSize, void* destination, uint64_t* destinationSize) = 0;
    // Makes *stream ready for a new block (a new state, or the old one reset). The uncompressed
    // size of the block, when known, bounds what the decoder allocates for it.
    virtual bool CreateStream(void** stream, uint64_t uncompressedSize = UINT64_MAX) = 0;
    virtual void DestroyStream(void** stream) = 0;
    // Decodes the next piece of a stream. The counts are in/out as for Decompress.
    virtual bool DecompressStream(void* stream, const void* source, uint64_t* sourceSize, void* destination, uint64_t* destinationSize, bool finish) = 0;
};

// None for code 0 (silently) and for codes that cannot be compressed (logged); LZ4 for code 2.
ICompressor* CreateCompressor(uint32_t code, MemLabelId label);
// None for code 0 (silently) and for unknown codes (logged); LZMA for 1, LZ4 for 2 and 3.
IDecompressor* CreateDecompressor(uint32_t code, MemLabelId label);
void DestroyCompressor(ICompressor* compressor, MemLabelId label);
void DestroyDecompressor(IDecompressor* decompressor, MemLabelId label);
