// Reading sound files: the file window over the hooks, and the WAV, raw PCM and Ogg Vorbis decoders.
// Every count read from a file is checked against the bytes that are really there before use.

#include "platform/audio/AudioInternal.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstring>

namespace audio
{
// ---------------------------------------------------------------------------------------------
// FileSource

FileSource::~FileSource() { Close(); }

void FileSource::Close()
{
    if (m_Handle)
    {
        m_Close(m_Handle, m_UserData);
        m_Handle = nullptr;
    }
    if (m_File)
    {
        fclose(m_File);
        m_File = nullptr;
    }
}

Result FileSource::Open(SystemState& system, const char* name, const CreateSoundInfo* info)
{
    if (!name)
        return kErrInvalidParam;
    uint64_t fileSize = 0;
    if (info && info->userOpen && info->userRead && info->userClose)
    {
        m_Open = info->userOpen;
        m_Close = info->userClose;
        m_Read = info->userRead;
        m_Seek = info->userSeek;
        m_UserData = info->userData;
    }
    else if (system.fileOpen && system.fileRead && system.fileClose)
    {
        m_Open = system.fileOpen;
        m_Close = system.fileClose;
        m_Read = system.fileRead;
        m_Seek = system.fileSeek;
        m_UserData = info ? info->userData : nullptr;
    }
    if (m_Open)
    {
        unsigned int size = 0;
        void* handle = nullptr;
        Result result = m_Open(name, &size, &handle, m_UserData);
        if (result != kOK)
            return result;
        if (!handle)
            return kErrFileNotFound;
        m_Handle = handle;
        fileSize = size;
    }
    else
    {
        m_File = fopen(name, "rb");
        if (!m_File)
            return kErrFileNotFound;
        if (fseek(m_File, 0, SEEK_END) != 0)
            return kErrFileBad;
        long end = ftell(m_File);
        if (end < 0)
            return kErrFileBad;
        fileSize = uint64_t(end);
    }
    m_Offset = info ? info->fileOffset : 0;
    if (m_Offset > fileSize)
        return kErrFileEOF;
    m_Length = fileSize - m_Offset;
    if (info && info->length != 0 && !(info->pcmReadCallback) && info->length < m_Length)
        m_Length = info->length;
    return Seek(0);
}

Result FileSource::Seek(uint64_t position)
{
    if (position > m_Length)
        return kErrFileCouldNotSeek;
    uint64_t absolute = m_Offset + position;
    if (m_File)
    {
        if (fseek(m_File, long(absolute), SEEK_SET) != 0)
            return kErrFileCouldNotSeek;
    }
    else
    {
        if (!m_Seek || absolute > 0xFFFFFFFFu)
            return kErrFileCouldNotSeek;
        Result result = m_Seek(m_Handle, unsigned(absolute), m_UserData);
        if (result != kOK)
            return result;
    }
    m_Position = position;
    return kOK;
}

Result FileSource::Read(void* buffer, unsigned int size, unsigned int* bytesRead)
{
    *bytesRead = 0;
    uint64_t left = m_Length - m_Position;
    unsigned int want = unsigned(std::min<uint64_t>(size, left));
    unsigned int got = 0;
    Result result = kOK;
    if (want > 0)
    {
        if (m_File)
        {
            got = unsigned(fread(buffer, 1, want, m_File));
            if (got < want && ferror(m_File))
                result = kErrFileBad;
        }
        else
        {
            result = m_Read(m_Handle, buffer, want, &got, m_UserData);
            if (result == kErrFileEOF)
                result = kOK;
            got = std::min(got, want);
        }
    }
    m_Position += got;
    *bytesRead = got;
    if (result != kOK)
        return result;
    return got < size ? kErrFileEOF : kOK;
}

// ---------------------------------------------------------------------------------------------
// Sample formats

int BytesPerSample(SoundFormat format)
{
    switch (format)
    {
    case kFormatPCM8: return 1;
    case kFormatPCM16: return 2;
    case kFormatPCM24: return 3;
    case kFormatPCM32:
    case kFormatPCMFloat: return 4;
    default: return 0;
    }
}

float SampleToFloat(const uint8_t* p, SoundFormat format)
{
    switch (format)
    {
    case kFormatPCM8: return float(int8_t(p[0])) * (1.0f / 128.0f);
    case kFormatPCM16: return float(int16_t(uint16_t(p[0] | (p[1] << 8)))) * (1.0f / 32768.0f);
    case kFormatPCM24:
    {
        int32_t v = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
        return float(v) * (1.0f / 8388608.0f);
    }
    case kFormatPCM32:
    {
        int32_t v;
        memcpy(&v, p, 4);
        return float(double(v) / 2147483648.0);
    }
    case kFormatPCMFloat:
    {
        float v;
        memcpy(&v, p, 4);
        return v;
    }
    default: return 0.0f;
    }
}

void FloatToSample(float value, uint8_t* p, SoundFormat format)
{
    float v = std::clamp(value, -1.0f, 1.0f);
    switch (format)
    {
    case kFormatPCM8: p[0] = uint8_t(int8_t(std::clamp(int(v * 128.0f), -128, 127))); break;
    case kFormatPCM16:
    {
        int16_t s = int16_t(std::clamp(int(v * 32768.0f), -32768, 32767));
        p[0] = uint8_t(s);
        p[1] = uint8_t(uint16_t(s) >> 8);
        break;
    }
    case kFormatPCM24:
    {
        int32_t s = std::clamp(int32_t(double(v) * 8388608.0), -8388608, 8388607);
        p[0] = uint8_t(s);
        p[1] = uint8_t(s >> 8);
        p[2] = uint8_t(s >> 16);
        break;
    }
    case kFormatPCM32:
    {
        int32_t s = int32_t(std::clamp(double(v) * 2147483648.0, -2147483648.0, 2147483647.0));
        memcpy(p, &s, 4);
        break;
    }
    case kFormatPCMFloat: memcpy(p, &value, 4); break;
    default: break;
    }
}

namespace
{
uint32_t ReadLE32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t ReadLE16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// PCM bytes at a known place in the file: WAV data chunks and raw files.
class PCMDecoder final : public Decoder
{
public:
    PCMDecoder(std::unique_ptr<FileSource> file, uint64_t dataOffset, uint64_t dataBytes, bool unsigned8)
        : m_File(std::move(file)), m_DataOffset(dataOffset), m_Unsigned8(unsigned8)
    {
        m_FrameBytes = unsigned(BytesPerSample(format) * channels);
        (void)dataBytes;
    }
    void Finish(uint64_t dataBytes)
    {
        m_FrameBytes = unsigned(BytesPerSample(format) * channels);
        frames = m_FrameBytes ? dataBytes / m_FrameBytes : 0;
    }
    int Read(float* out, int count) override
    {
        uint64_t left = frames - m_Frame;
        int want = int(std::min<uint64_t>(uint64_t(std::max(count, 0)), left));
        if (want <= 0)
            return 0;
        m_Bytes.resize(size_t(want) * m_FrameBytes);
        unsigned int got = 0;
        Result result = m_File->Read(m_Bytes.data(), unsigned(m_Bytes.size()), &got);
        if (result != kOK && result != kErrFileEOF)
            return -result;
        int gotFrames = int(got / m_FrameBytes);
        int bytes = BytesPerSample(format);
        for (int i = 0; i < gotFrames * channels; ++i)
        {
            uint8_t* p = m_Bytes.data() + size_t(i) * bytes;
            if (m_Unsigned8)
                p[0] ^= 0x80;
            out[i] = SampleToFloat(p, format);
        }
        m_Frame += uint64_t(gotFrames);
        if (gotFrames < want)
            frames = m_Frame; // the file was shorter than its header said
        return gotFrames;
    }
    Result SeekFrame(uint64_t frame) override
    {
        frame = std::min(frame, frames);
        Result result = m_File->Seek(m_DataOffset + frame * m_FrameBytes);
        if (result == kOK)
            m_Frame = frame;
        return result;
    }
    // Samples keep the source bytes (8-bit turned signed) so that lock sees the file's format.
    Result ReadAllBytes(std::vector<uint8_t>* data)
    {
        uint64_t bytes = frames * m_FrameBytes;
        if (bytes > 0x7FFFFFFFu)
            return kErrMemory;
        data->resize(size_t(bytes));
        unsigned int got = 0;
        Result result = m_File->Read(data->data(), unsigned(bytes), &got);
        if (result != kOK && result != kErrFileEOF)
            return result;
        got -= got % m_FrameBytes;
        data->resize(got);
        frames = got / m_FrameBytes;
        if (m_Unsigned8)
            for (uint8_t& b : *data)
                b ^= 0x80;
        return kOK;
    }

private:
    std::unique_ptr<FileSource> m_File;
    uint64_t m_DataOffset;
    bool m_Unsigned8;
    unsigned int m_FrameBytes = 0;
    uint64_t m_Frame = 0;
    std::vector<uint8_t> m_Bytes;
};

Result OpenWav(std::unique_ptr<FileSource> file, std::unique_ptr<Decoder>* out)
{
    uint8_t header[12];
    unsigned int got = 0;
    if (file->Read(header, 12, &got) != kOK || memcmp(header, "RIFF", 4) != 0 || memcmp(header + 8, "WAVE", 4) != 0)
        return kErrFormat;
    bool haveFormat = false;
    uint16_t tag = 0, channels = 0, bits = 0, blockAlign = 0;
    uint32_t rate = 0;
    uint64_t position = 12;
    for (;;)
    {
        uint8_t chunk[8];
        if (file->Read(chunk, 8, &got) != kOK)
            return kErrFileBad; // no data chunk
        uint64_t size = ReadLE32(chunk + 4);
        position += 8;
        uint64_t available = file->Size() - position;
        if (memcmp(chunk, "fmt ", 4) == 0)
        {
            if (size < 16 || size > 1024 || size > available)
                return kErrFileBad;
            uint8_t fmt[1024];
            if (file->Read(fmt, unsigned(size), &got) != kOK)
                return kErrFileBad;
            tag = ReadLE16(fmt);
            channels = ReadLE16(fmt + 2);
            rate = ReadLE32(fmt + 4);
            blockAlign = ReadLE16(fmt + 12);
            bits = ReadLE16(fmt + 14);
            if (tag == 0xFFFE && size >= 40)
                tag = ReadLE16(fmt + 24); // the sub-format's first word is the plain format tag
            haveFormat = true;
        }
        else if (memcmp(chunk, "data", 4) == 0)
        {
            if (!haveFormat)
                return kErrFileBad;
            SoundFormat format = kFormatNone;
            if (tag == 1 && bits == 8)
                format = kFormatPCM8;
            else if (tag == 1 && bits == 16)
                format = kFormatPCM16;
            else if (tag == 1 && bits == 24)
                format = kFormatPCM24;
            else if (tag == 3 && bits == 32)
                format = kFormatPCMFloat;
            if (format == kFormatNone)
                return kErrFormat;
            if (channels < 1 || channels > kMaxChannelsPerSound || rate < 1 || rate > 384000 ||
                blockAlign != channels * (bits / 8))
                return kErrFileBad;
            // A data chunk that claims more than the file holds is read as far as it goes.
            uint64_t dataBytes = std::min(size, available);
            auto decoder = std::make_unique<PCMDecoder>(std::move(file), position, dataBytes, format == kFormatPCM8);
            decoder->type = kSoundTypeWAV;
            decoder->format = format;
            decoder->channels = channels;
            decoder->rate = int(rate);
            decoder->Finish(dataBytes);
            *out = std::move(decoder);
            return kOK;
        }
        uint64_t skip = size + (size & 1);
        if (skip > available)
            return kErrFileBad;
        position += skip;
        if (file->Seek(position) != kOK)
            return kErrFileBad;
    }
}

// Ogg Vorbis through libvorbisfile, reading through the same file window.
class VorbisDecoder final : public Decoder
{
public:
    ~VorbisDecoder() override
    {
        if (m_Open)
            ov_clear(&m_File);
    }
    Result Open(std::unique_ptr<FileSource> file)
    {
        m_Source = std::move(file);
        ov_callbacks callbacks{};
        callbacks.read_func = [](void* ptr, size_t size, size_t count, void* source) -> size_t {
            if (size == 0)
                return 0;
            size_t bytes = std::min<size_t>(size * count, 0x40000000);
            unsigned int got = 0;
            static_cast<FileSource*>(source)->Read(ptr, unsigned(bytes), &got);
            return got / size;
        };
        callbacks.seek_func = [](void* source, ogg_int64_t offset, int whence) -> int {
            auto* file = static_cast<FileSource*>(source);
            int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(file->Tell()) : int64_t(file->Size());
            int64_t target = base + int64_t(offset);
            if (target < 0)
                return -1;
            return file->Seek(uint64_t(target)) == kOK ? 0 : -1;
        };
        callbacks.tell_func = [](void* source) -> long { return long(static_cast<FileSource*>(source)->Tell()); };
        callbacks.close_func = nullptr;
        if (ov_open_callbacks(m_Source.get(), &m_File, nullptr, 0, callbacks) != 0)
            return kErrFormat;
        m_Open = true;
        vorbis_info* info = ov_info(&m_File, -1);
        if (!info || info->channels < 1 || info->channels > kMaxChannelsPerSound || info->rate < 1 || info->rate > 384000)
            return kErrFileBad;
        type = kSoundTypeOggVorbis;
        format = kFormatPCM16;
        channels = info->channels;
        rate = int(info->rate);
        ogg_int64_t total = ov_pcm_total(&m_File, -1);
        frames = total > 0 ? uint64_t(total) : 0;
        return kOK;
    }
    int Read(float* out, int count) override
    {
        int written = 0;
        while (written < count)
        {
            float** pcm = nullptr;
            int section = 0;
            long got = ov_read_float(&m_File, &pcm, count - written, &section);
            if (got == OV_HOLE)
                continue;
            if (got < 0)
                return written > 0 ? written : -kErrFileBad;
            if (got == 0)
                break;
            vorbis_info* info = ov_info(&m_File, section);
            int streamChannels = info ? info->channels : channels;
            for (long i = 0; i < got; ++i)
                for (int c = 0; c < channels; ++c)
                    out[(written + i) * channels + c] = c < streamChannels ? pcm[c][i] : 0.0f;
            written += int(got);
        }
        return written;
    }
    Result SeekFrame(uint64_t frame) override
    {
        return ov_pcm_seek(&m_File, ogg_int64_t(frame)) == 0 ? kOK : kErrFileCouldNotSeek;
    }

private:
    std::unique_ptr<FileSource> m_Source;
    OggVorbis_File m_File{};
    bool m_Open = false;
};
} // namespace

Result ReadAllPCM(Decoder& decoder, std::vector<uint8_t>* data)
{
    if (auto* pcm = dynamic_cast<PCMDecoder*>(&decoder))
        return pcm->ReadAllBytes(data);
    // Decoded formats become 16-bit PCM.
    const int bytes = BytesPerSample(decoder.format);
    if (decoder.frames > 0 && decoder.frames * decoder.channels * bytes > 0x7FFFFFFFu)
        return kErrMemory;
    data->clear();
    data->reserve(size_t(decoder.frames * decoder.channels * bytes));
    std::vector<float> block(4096 * size_t(decoder.channels));
    for (;;)
    {
        int got = decoder.Read(block.data(), 4096);
        if (got < 0)
            return -got;
        if (got == 0)
            break;
        size_t at = data->size();
        if (at + size_t(got) * decoder.channels * bytes > 0x7FFFFFFFu)
            return kErrMemory;
        data->resize(at + size_t(got) * decoder.channels * bytes);
        for (int i = 0; i < got * decoder.channels; ++i)
            FloatToSample(block[size_t(i)], data->data() + at + size_t(i) * bytes, decoder.format);
    }
    decoder.frames = data->size() / (size_t(decoder.channels) * bytes);
    return kOK;
}

Result OpenDecoder(std::unique_ptr<FileSource> file, Mode mode, const CreateSoundInfo* info,
                   std::unique_ptr<Decoder>* decoder)
{
    if (mode & kModeOpenRaw)
    {
        if (!info || BytesPerSample(info->format) == 0 || info->numChannels < 1 ||
            info->numChannels > kMaxChannelsPerSound || info->defaultFrequency < 1)
            return kErrInvalidParam;
        uint64_t bytes = file->Size();
        auto raw = std::make_unique<PCMDecoder>(std::move(file), 0, bytes, false);
        raw->type = kSoundTypeRaw;
        raw->format = info->format;
        raw->channels = info->numChannels;
        raw->rate = info->defaultFrequency;
        raw->Finish(bytes);
        *decoder = std::move(raw);
        return kOK;
    }
    // The type hint is not needed: the first bytes tell the formats apart.
    uint8_t magic[4] = {};
    unsigned int got = 0;
    file->Read(magic, 4, &got);
    if (got < 4 || file->Seek(0) != kOK)
        return kErrFormat;
    if (memcmp(magic, "RIFF", 4) == 0)
        return OpenWav(std::move(file), decoder);
    if (memcmp(magic, "OggS", 4) == 0)
    {
        auto vorbis = std::make_unique<VorbisDecoder>();
        Result result = vorbis->Open(std::move(file));
        if (result != kOK)
            return result;
        *decoder = std::move(vorbis);
        return kOK;
    }
    return kErrFormat;
}
} // namespace audio
