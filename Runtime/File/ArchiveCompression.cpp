#include "Runtime/File/ArchiveCompression.h"

#include <algorithm>
#include <cstring>
#include <lz4.h>
#include <lzma.h>
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// LZ4 works with int sizes.
constexpr uint64_t kLz4MaxCodecSize = 0x7FFFFFFE;
constexpr uint32_t kLzmaPropertyBytes = 5;
// The smallest dictionary the decoder is given; smaller ones gain nothing.
constexpr uint32_t kLzmaMinimumDictionary = 4096;

class Lz4Compressor final : public ICompressor
{
public:
    uint32_t GetCompressionType() const override { return kArchiveCompressionLz4; }
    uint64_t GetMaxCompressedSize(uint64_t sourceSize) const override
    {
        if (sourceSize >= 0x7E000001ull)
            return 0;
        return sourceSize + sourceSize / 255 + 16;
    }
    bool Compress(const void* source, uint64_t sourceSize, void* destination, uint64_t* destinationSize, int) override
    {
        if (sourceSize > kLz4MaxCodecSize || *destinationSize > kLz4MaxCodecSize)
            return false;
        int result = LZ4_compress_default(static_cast<const char*>(source), static_cast<char*>(destination),
                                          static_cast<int>(sourceSize), static_cast<int>(*destinationSize));
        *destinationSize = result > 0 ? static_cast<uint64_t>(result) : 0;
        return result > 0;
    }
    bool CreateStream(void**, int) override { return false; }
    void DestroyStream(void**) override {}
    bool CompressStream(void*, const void*, uint64_t*, void*, uint64_t*, bool) override { return false; }
};

class Lz4Decompressor final : public IDecompressor
{
public:
    uint32_t GetCompressionType() const override { return kArchiveCompressionLz4; }
    bool Decompress(const void* source, uint64_t* sourceSize, void* destination, uint64_t* destinationSize) override
    {
        if (*sourceSize > kLz4MaxCodecSize || *destinationSize > kLz4MaxCodecSize)
            return false;
        int result = LZ4_decompress_safe(static_cast<const char*>(source), static_cast<char*>(destination),
                                         static_cast<int>(*sourceSize), static_cast<int>(*destinationSize));
        *destinationSize = result > 0 ? static_cast<uint64_t>(result) : 0;
        return result > 0;
    }
    bool CreateStream(void**, uint64_t) override { return false; }
    void DestroyStream(void**) override {}
    bool DecompressStream(void*, const void*, uint64_t*, void*, uint64_t*, bool) override { return false; }
};

struct LzmaStreamState
{
    lzma_stream stream;
    uint64_t uncompressedSize;
    bool initialized;
    bool decoderAllocated;
};

// Starts a raw LZMA decoder from the 5 property bytes. A known uncompressed size is given to the
// decoder (the data needs no end mark then) and bounds the dictionary: property bytes come from the
// file and could otherwise ask for gigabytes.
bool StartLzmaDecoder(lzma_stream* stream, const uint8_t* properties, uint64_t uncompressedSize)
{
    lzma_filter filter = { LZMA_FILTER_LZMA1EXT, nullptr };
    if (lzma_properties_decode(&filter, nullptr, properties, kLzmaPropertyBytes) != LZMA_OK)
        return false;
    lzma_options_lzma* options = static_cast<lzma_options_lzma*>(filter.options);
    if (uncompressedSize != UINT64_MAX)
    {
        uint64_t limit = std::max<uint64_t>(uncompressedSize, kLzmaMinimumDictionary);
        if (options->dict_size > limit)
            options->dict_size = static_cast<uint32_t>(limit);
        options->ext_size_low = static_cast<uint32_t>(uncompressedSize);
        options->ext_size_high = static_cast<uint32_t>(uncompressedSize >> 32);
    }
    else
    {
        options->ext_size_low = UINT32_MAX;
        options->ext_size_high = UINT32_MAX;
    }
    options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
    lzma_filter filters[2] = { filter, { LZMA_VLI_UNKNOWN, nullptr } };
    lzma_ret ret = lzma_raw_decoder(stream, filters);
    free(filter.options);
    return ret == LZMA_OK;
}

class LzmaDecompressor final : public IDecompressor
{
public:
    uint32_t GetCompressionType() const override { return kArchiveCompressionLzma; }

    bool Decompress(const void* source, uint64_t* sourceSize, void* destination, uint64_t* destinationSize) override
    {
        if (*sourceSize < kLzmaPropertyBytes)
            return false;
        lzma_stream stream = LZMA_STREAM_INIT;
        const uint8_t* in = static_cast<const uint8_t*>(source);
        if (!StartLzmaDecoder(&stream, in, *destinationSize))
        {
            lzma_end(&stream);
            return false;
        }
        stream.next_in = in + kLzmaPropertyBytes;
        stream.avail_in = *sourceSize - kLzmaPropertyBytes;
        stream.next_out = static_cast<uint8_t*>(destination);
        stream.avail_out = *destinationSize;
        lzma_ret ret = lzma_code(&stream, LZMA_FINISH);
        bool ok = ret == LZMA_OK || ret == LZMA_STREAM_END || (ret == LZMA_BUF_ERROR && stream.avail_out == 0);
        *sourceSize = stream.total_in + kLzmaPropertyBytes;
        *destinationSize = stream.total_out;
        lzma_end(&stream);
        return ok;
    }

    bool CreateStream(void** stream, uint64_t uncompressedSize) override
    {
        LzmaStreamState* state = static_cast<LzmaStreamState*>(*stream);
        if (state == nullptr)
        {
            state = static_cast<LzmaStreamState*>(VIVOV_MALLOC_ALIGNED(kMemFile, sizeof(LzmaStreamState), 8));
            std::memset(state, 0, sizeof(*state));
            *stream = state;
        }
        else if (state->decoderAllocated)
        {
            lzma_end(&state->stream);
        }
        lzma_stream init = LZMA_STREAM_INIT;
        state->stream = init;
        state->decoderAllocated = false;
        state->initialized = false;
        state->uncompressedSize = uncompressedSize;
        return true;
    }

    void DestroyStream(void** stream) override
    {
        LzmaStreamState* state = static_cast<LzmaStreamState*>(*stream);
        if (state == nullptr)
            return;
        if (state->decoderAllocated)
            lzma_end(&state->stream);
        VIVOV_FREE(kMemFile, state);
        *stream = nullptr;
    }

    bool DecompressStream(void* streamObject, const void* source, uint64_t* sourceSize, void* destination, uint64_t* destinationSize, bool finish) override
    {
        LzmaStreamState* state = static_cast<LzmaStreamState*>(streamObject);
        if (state == nullptr)
            return false;
        const uint8_t* in = static_cast<const uint8_t*>(source);
        uint64_t inSize = source != nullptr ? *sourceSize : 0;
        uint64_t consumed = 0;
        if (!state->initialized)
        {
            if (inSize < kLzmaPropertyBytes)
                return false;
            if (!StartLzmaDecoder(&state->stream, in, state->uncompressedSize))
            {
                lzma_end(&state->stream);
                return false;
            }
            state->decoderAllocated = true;
            state->initialized = true;
            consumed = kLzmaPropertyBytes;
        }
        const uint64_t capacity = *destinationSize;
        uint64_t produced = 0;
        lzma_stream& s = state->stream;
        while (produced < capacity)
        {
            s.next_in = in != nullptr ? in + consumed : nullptr;
            s.avail_in = inSize - consumed;
            s.next_out = static_cast<uint8_t*>(destination) + produced;
            s.avail_out = capacity - produced;
            lzma_ret ret = lzma_code(&s, finish ? LZMA_FINISH : LZMA_RUN);
            uint64_t used = (inSize - consumed) - s.avail_in;
            uint64_t made = (capacity - produced) - s.avail_out;
            consumed += used;
            produced += made;
            if (ret == LZMA_STREAM_END)
                break;
            if (ret == LZMA_BUF_ERROR)
                break; // no progress possible: more input is needed
            if (ret != LZMA_OK)
                return false;
            if (used == 0 && made == 0)
                break;
        }
        *sourceSize = consumed;
        *destinationSize = produced;
        return true;
    }
};
} // namespace

ICompressor* CreateCompressor(uint32_t code, MemLabelId label)
{
    if (code == kArchiveCompressionNone)
        return nullptr;
    if (code == kArchiveCompressionLz4)
        return VIVOV_NEW(Lz4Compressor, label);
    ErrorString(FormatString("Compressing this format (%d) is not supported on this platform.", static_cast<int>(code)).c_str());
    return nullptr;
}

IDecompressor* CreateDecompressor(uint32_t code, MemLabelId label)
{
    switch (code)
    {
        case kArchiveCompressionNone:
            return nullptr;
        case kArchiveCompressionLzma:
            return VIVOV_NEW(LzmaDecompressor, label);
        case kArchiveCompressionLz4:
        case kArchiveCompressionLz4HC:
            return VIVOV_NEW(Lz4Decompressor, label);
        default:
            ErrorString(FormatString("Decompressing this format (%d) is not supported on this platform.", static_cast<int>(code)).c_str());
            return nullptr;
    }
}

void DestroyCompressor(ICompressor* compressor, MemLabelId label)
{
    VIVOV_DELETE(compressor, label);
}

void DestroyDecompressor(IDecompressor* decompressor, MemLabelId label)
{
    VIVOV_DELETE(decompressor, label);
}
