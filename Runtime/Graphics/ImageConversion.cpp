// vivov: own unit
// PNG (libpng), JPEG (libjpeg), OpenEXR (tinyexr) and TGA encoders over CPU images, the PNG and
// JPEG decoders, and LoadImage. The first row of a CPU image is the bottom of the picture: the
// encoders write the picture's top row first (TGA declares a bottom-left origin instead) and the
// decoders place the file's first row last.

#include "Runtime/Graphics/ImageConversion.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <tinyexr.h>

#include "Runtime/File/FileUtilities.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Utilities/Word.h"

namespace
{
const char* const kPngVersion = "1.6.36";
constexpr int kJpegVersion = 62;
constexpr size_t kJpegStagingSize = 65535;
constexpr size_t kJpegInputSize = 65536;

// Grows like the engine's byte arrays: to the larger of the need and 1.5 x the capacity.
void AppendBytes(dynamic_array<uint8_t>& out, const void* data, size_t n)
{
    if (n == 0)
        return;
    const size_t size = out.size();
    if (size + n > out.capacity())
        out.reserve(std::max(size + n, out.capacity() + out.capacity() / 2));
    out.resize_uninitialized(size + n);
    std::memcpy(out.data() + size, data, n);
}

// The image in the encoder's input format: the view itself when it already is, else a converted copy.
struct PreparedImage
{
    ImageBuffer converted;
    ImageView view;

    PreparedImage(const ImageView& source, TextureFormat wanted)
    {
        if (source.GetFormat() == wanted)
            view = source;
        else
        {
            converted.Allocate(source.GetWidth(), source.GetHeight(), 0, wanted);
            if (converted.IsValid())
                ImageBlit(converted, source, kImageBlitCopy);
            view = converted;
        }
    }
};

int ChannelCount(TextureFormat f)
{
    return f == kTexFormatRGBA32 ? 4 : f == kTexFormatRGB24 ? 3 : 0;
}

// ---- PNG writing ----

void PngWrite(png_structp png, png_bytep data, png_size_t length)
{
    AppendBytes(*static_cast<dynamic_array<uint8_t>*>(png_get_io_ptr(png)), data, length);
}
void PngFlush(png_structp) {}

bool WritePng(const ImageView& image, dynamic_array<uint8_t>& output)
{
    const int channels = ChannelCount(image.GetFormat());
    if (!image.IsValid() || channels == 0)
        return false;
    png_structp png = png_create_write_struct(kPngVersion, nullptr, nullptr, nullptr);
    if (png == nullptr)
        return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png)))
    {
        png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
        return false;
    }
    png_set_write_fn(png, &output, PngWrite, PngFlush);
    png_set_compression_level(png, 1);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image.GetWidth()), static_cast<png_uint_32>(image.GetHeight()), 8,
                 channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int32_t row = image.GetHeight() - 1; row >= 0; --row)
        png_write_row(png, image.GetRowPtr(row));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// ---- JPEG writing ----

struct JpegErrorJump
{
    jpeg_error_mgr standard;
    jmp_buf jump;
};

void JpegErrorExit(j_common_ptr cinfo)
{
    (*cinfo->err->output_message)(cinfo);
    longjmp(reinterpret_cast<JpegErrorJump*>(cinfo->err)->jump, 1);
}

struct JpegDestination
{
    jpeg_destination_mgr manager;
    uint8_t* staging;
    dynamic_array<uint8_t>* output;
};

void JpegInitDestination(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<JpegDestination*>(cinfo->dest);
    d->manager.next_output_byte = d->staging;
    d->manager.free_in_buffer = kJpegStagingSize;
}

boolean JpegEmptyBuffer(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<JpegDestination*>(cinfo->dest);
    AppendBytes(*d->output, d->staging, kJpegStagingSize);
    d->manager.next_output_byte = d->staging;
    d->manager.free_in_buffer = kJpegStagingSize;
    return TRUE;
}

void JpegTermDestination(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<JpegDestination*>(cinfo->dest);
    AppendBytes(*d->output, d->staging, kJpegStagingSize - d->manager.free_in_buffer);
}

bool WriteJpeg(const ImageView& image, dynamic_array<uint8_t>& output, int32_t quality, uint8_t* staging)
{
    if (!image.IsValid() || image.GetFormat() != kTexFormatRGB24)
        return false;
    jpeg_compress_struct cinfo;
    JpegErrorJump error;
    JpegDestination destination{};
    std::memset(&cinfo, 0, sizeof(cinfo));
    cinfo.err = jpeg_std_error(&error.standard);
    error.standard.error_exit = JpegErrorExit;
    if (setjmp(error.jump))
    {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_CreateCompress(&cinfo, kJpegVersion, sizeof(cinfo));
    destination.manager.init_destination = JpegInitDestination;
    destination.manager.empty_output_buffer = JpegEmptyBuffer;
    destination.manager.term_destination = JpegTermDestination;
    destination.staging = staging;
    destination.output = &output;
    cinfo.dest = &destination.manager;
    cinfo.image_width = static_cast<JDIMENSION>(image.GetWidth());
    cinfo.image_height = static_cast<JDIMENSION>(image.GetHeight());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, FALSE);
    jpeg_start_compress(&cinfo, TRUE);
    for (int32_t row = image.GetHeight() - 1; row >= 0; --row)
    {
        JSAMPROW line = image.GetRowPtr(row);
        jpeg_write_scanlines(&cinfo, &line, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// ---- the placeholder of LoadImage: a red question mark on white, stored rows bottom first ----

void FillPlaceholder(uint8_t* pixels, int32_t rowBytes)
{
    // Red columns per stored row, as bit masks (bit c = column c).
    static const uint8_t kRed[8] = {0x18, 0x18, 0x00, 0x18, 0x30, 0x66, 0x66, 0x3C};
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
        {
            uint8_t* p = pixels + y * rowBytes + x * 3;
            const bool red = (kRed[y] >> x) & 1;
            p[0] = 255;
            p[1] = p[2] = red ? 0 : 255;
        }
}

bool IsDXTFormat(TextureFormat f)
{
    return f == kTexFormatDXT1 || f == kTexFormatDXT3 || f == kTexFormatDXT5;
}

// Decodes through `decoder` into the texture (re-created unless its data already has the size and
// format). False when the image cannot be placed or decoded.
bool DecodeIntoTexture(Texture2D& texture, ImageDecoder& decoder, TextureFormat decodedFormat, bool compress)
{
    const uint32_t w = decoder.GetWidth(), h = decoder.GetHeight();
    if (decoder.Failed() || w == 0 || h == 0)
        return false;
    const TextureFormat target = compress ? kTexFormatDXT5 : decodedFormat;
    const bool mips = (texture.GetCreationFlags() & Texture2D::kMipmapsFlag) != 0 || texture.HasMipMap();
    const uint32_t flags = (mips ? Texture2D::kMipmapsFlag : 0u) | Texture2D::kDontFillFlag;
    const TextureImageData* data = texture.GetImageData();
    const bool reuse = data != nullptr && static_cast<uint32_t>(texture.GetDataWidth()) == w && static_cast<uint32_t>(texture.GetDataHeight()) == h &&
                       data->m_Format == target;
    if (!reuse && (w > 0x7FFFFFFFu || h > 0x7FFFFFFFu ||
                   !texture.InitTexture(static_cast<int32_t>(w), static_cast<int32_t>(h), target, flags, 1, -1, 0, 2)))
        return false;
    if (compress)
    {
        // The compressed form has no encoder here: the pixels go into a temporary RGBA32 image that
        // is checked for size overflow first.
        if (w > 0xFFFFFFFCu || h > 0xFFFFFFFCu)
            return false;
        const uint64_t bytes = static_cast<uint64_t>(w) * h * 4;
        if (bytes / 4 / w != h || bytes > SIZE_MAX)
            return false;
        std::vector<uint8_t> temporary(static_cast<size_t>(bytes));
        decoder.Decode(temporary.data(), static_cast<size_t>(w) * 4, true, kTexFormatRGBA32);
        return !decoder.Failed();
    }
    ImageView view;
    if (!texture.GetWritableImageLevelView(0, 0, view))
        return false;
    decoder.Decode(view.GetData(), static_cast<size_t>(view.GetRowBytes()), true, view.GetFormat());
    return !decoder.Failed();
}
} // namespace

// ---- names and queries ----

const char* TextureEncodeFormatName(int32_t format)
{
    switch (format)
    {
        case kTextureEncodePNG: return "PNG";
        case kTextureEncodeJPG: return "JPG";
        case kTextureEncodeEXR: return "EXR";
        case kTextureEncodeTGA: return "TGA";
        default: return "<Unknown 'TextureEncodeFormat' value>";
    }
}

bool HasAlphaTextureFormat(TextureFormat f)
{
    switch (f)
    {
        case kTexFormatAlpha8: case kTexFormatARGB4444: case kTexFormatRGBA32: case kTexFormatARGB32: case kTexFormatARGBFloat:
        case kTexFormatDXT3: case kTexFormatDXT5: case kTexFormatRGBA4444: case kTexFormatBGRA32: case kTexFormatRGBAHalf:
        case kTexFormatRGBAFloat: case kTexFormatBC7: case kTexFormatDXT5Crunched: case kTexFormatPVRTC_RGBA2: case kTexFormatPVRTC_RGBA4:
        case kTexFormatETC2_RGBA1: case kTexFormatETC2_RGBA8: case kTexFormatETC2_RGBA8Crunched:
            return true;
        default:
            return f >= kTexFormatASTC_RGBA_4x4 && f <= kTexFormatASTC_RGBA_12x12;
    }
}

// ---- encoders ----

bool EncodeImagePNG(const ImageView& image, dynamic_array<uint8_t>& output)
{
    if (output.capacity() < 4096)
        output.reserve(4096);
    PreparedImage prepared(image, HasAlphaTextureFormat(image.GetFormat()) ? kTexFormatRGBA32 : kTexFormatRGB24);
    return WritePng(prepared.view, output);
}

bool EncodeImageJPG(const ImageView& image, dynamic_array<uint8_t>& output, int32_t quality)
{
    PreparedImage prepared(image, kTexFormatRGB24);
    std::vector<uint8_t> staging(kJpegStagingSize);
    return WriteJpeg(prepared.view, output, quality, staging.data());
}

bool EncodeImageTGA(const ImageView& image, dynamic_array<uint8_t>& output)
{
    if (output.capacity() < 4096)
        output.reserve(4096);
    PreparedImage prepared(image, HasAlphaTextureFormat(image.GetFormat()) ? kTexFormatRGBA32 : kTexFormatRGB24);
    const ImageView& v = prepared.view;
    const int channels = ChannelCount(v.GetFormat());
    if (!v.IsValid() || (channels != 3 && channels != 4))
        return false;
    uint8_t header[18] = {};
    header[2] = 2;
    header[12] = static_cast<uint8_t>(v.GetWidth() & 0xFF);
    header[13] = static_cast<uint8_t>((v.GetWidth() >> 8) & 0xFF);
    header[14] = static_cast<uint8_t>(v.GetHeight() & 0xFF);
    header[15] = static_cast<uint8_t>((v.GetHeight() >> 8) & 0xFF);
    header[16] = static_cast<uint8_t>(channels * 8);
    AppendBytes(output, header, sizeof(header));
    std::vector<uint8_t> row(static_cast<size_t>(v.GetWidth()) * channels);
    for (int32_t y = 0; y < v.GetHeight(); ++y)
    {
        const uint8_t* src = v.GetRowPtr(y);
        for (int32_t x = 0; x < v.GetWidth(); ++x)
        {
            uint8_t* d = row.data() + static_cast<size_t>(x) * channels;
            const uint8_t* s = src + static_cast<size_t>(x) * channels;
            d[0] = s[2];
            d[1] = s[1];
            d[2] = s[0];
            if (channels == 4)
                d[3] = s[3];
        }
        AppendBytes(output, row.data(), row.size());
    }
    return true;
}

bool EncodeImageEXR(const ImageView& image, dynamic_array<uint8_t>& output, int32_t flags)
{
    const bool alpha = HasAlphaTextureFormat(image.GetFormat()) || image.GetFormat() == kTexFormatRGBAFloat;
    const TextureFormat wanted = image.GetFormat() == kTexFormatRGBFloat ? kTexFormatRGBFloat : alpha ? kTexFormatRGBAFloat : kTexFormatRGBFloat;
    PreparedImage prepared(image, wanted);
    const ImageView& v = prepared.view;
    if (!v.IsValid())
        return false;
    const int channels = v.GetFormat() == kTexFormatRGBAFloat ? 4 : 3;
    const size_t count = static_cast<size_t>(v.GetWidth()) * v.GetHeight();
    // Planes in file order: A, B, G, R (or B, G, R); source component index of each.
    std::vector<std::vector<float>> planes(channels, std::vector<float>(count));
    static const int kFourComponents[4] = {3, 2, 1, 0};
    static const int kThreeComponents[3] = {2, 1, 0};
    const int* component = channels == 4 ? kFourComponents : kThreeComponents;
    size_t i = 0;
    for (int32_t y = v.GetHeight() - 1; y >= 0; --y)
    {
        const float* row = reinterpret_cast<const float*>(v.GetRowPtr(y));
        for (int32_t x = 0; x < v.GetWidth(); ++x, ++i)
            for (int c = 0; c < channels; ++c)
                planes[c][i] = row[static_cast<size_t>(x) * channels + component[c]];
    }
    std::vector<unsigned char*> pointers(channels);
    std::vector<EXRChannelInfo> infos(channels);
    std::vector<int> pixelTypes(channels, TINYEXR_PIXELTYPE_FLOAT);
    std::vector<int> requestedTypes(channels, (flags & kEXRFlagOutputAsFloat) != 0 ? TINYEXR_PIXELTYPE_FLOAT : TINYEXR_PIXELTYPE_HALF);
    static const char* const kFourNames[4] = {"A", "B", "G", "R"};
    static const char* const kThreeNames[3] = {"B", "G", "R"};
    for (int c = 0; c < channels; ++c)
    {
        pointers[c] = reinterpret_cast<unsigned char*>(planes[c].data());
        std::memset(&infos[c], 0, sizeof(EXRChannelInfo));
        std::strncpy(infos[c].name, channels == 4 ? kFourNames[c] : kThreeNames[c], sizeof(infos[c].name) - 1);
    }
    EXRHeader header;
    InitEXRHeader(&header);
    EXRImage exr;
    InitEXRImage(&exr);
    exr.num_channels = channels;
    exr.images = pointers.data();
    exr.width = v.GetWidth();
    exr.height = v.GetHeight();
    header.num_channels = channels;
    header.channels = infos.data();
    header.pixel_types = pixelTypes.data();
    header.requested_pixel_types = requestedTypes.data();
    header.compression_type = (flags & kEXRFlagCompressZIP) != 0   ? TINYEXR_COMPRESSIONTYPE_ZIP
                              : (flags & kEXRFlagCompressRLE) != 0 ? TINYEXR_COMPRESSIONTYPE_RLE
                              : (flags & kEXRFlagCompressPIZ) != 0 ? TINYEXR_COMPRESSIONTYPE_PIZ
                                                                   : TINYEXR_COMPRESSIONTYPE_NONE;
    unsigned char* memory = nullptr;
    const char* error = nullptr;
    const size_t size = SaveEXRImageToMemory(&exr, &header, &memory, &error);
    if (error != nullptr)
        FreeEXRErrorMessage(error);
    const size_t before = output.size();
    if (memory != nullptr)
    {
        AppendBytes(output, memory, size);
        std::free(memory);
    }
    return output.size() > before;
}

bool EncodeImageToPNGFile(const ImageView& image, const char* path)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    if (!EncodeImagePNG(image, bytes))
        return false;
    return WriteBytesToFile(bytes.data(), bytes.size(), core::string(path));
}

bool EncodeTexture(Texture2D& texture, dynamic_array<uint8_t>& output, int32_t format, int32_t option)
{
    const TextureFormat textureFormat = texture.GetEffectiveFormat();
    if (IsAnyCompressedTextureFormat(textureFormat))
    {
        ErrorStringObject("Unsupported texture format - Texture2D::EncodeTo functions do not support compressed texture formats.",
                          texture.GetInstanceID());
        return false;
    }
    ImageView view;
    if (!texture.GetWritableImageLevelView(0, 0, view))
    {
        ErrorStringObject("Unable to retrieve image reference", texture.GetInstanceID());
        return false;
    }
    bool ok = false;
    switch (format)
    {
        case kTextureEncodePNG: ok = EncodeImagePNG(view, output); break;
        case kTextureEncodeJPG: ok = EncodeImageJPG(view, output, option); break;
        case kTextureEncodeTGA: ok = EncodeImageTGA(view, output); break;
        case kTextureEncodeEXR:
            if (!IsHDRTextureFormat(textureFormat))
            {
                ErrorStringObject("Unsupported texture format - Texture2D::EncodeToEXR needs an uncompressed HDR texture format.",
                                  texture.GetInstanceID());
                return false;
            }
            ok = EncodeImageEXR(view, output, option);
            break;
        default: break;
    }
    if (!ok)
        ErrorStringObject(FormatString("Failed to encode to %s", TextureEncodeFormatName(format)).c_str(), texture.GetInstanceID());
    return ok;
}

// ---- decoders ----

size_t MemoryReadFunction(void* source, void* destination, size_t count)
{
    auto* s = static_cast<ImageMemorySource*>(source);
    const size_t n = std::min(count, s->remaining);
    if (n != 0)
        std::memcpy(destination, s->current, n);
    s->current += n;
    s->remaining -= n;
    return n;
}

namespace
{
void PngRead(png_structp png, png_bytep data, png_size_t length)
{
    auto* decoder = static_cast<ImageDecoder*>(png_get_io_ptr(png));
    if (decoder->Read(data, length) < length)
        png_error(png, "Read Error");
}
} // namespace

PngDecoder::~PngDecoder()
{
    Destroy();
}

void PngDecoder::Destroy()
{
    png_structp png = static_cast<png_structp>(m_Png);
    png_infop info = static_cast<png_infop>(m_Info);
    if (png != nullptr)
        png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    m_Png = m_Info = nullptr;
}

void PngDecoder::ReadHeader()
{
    png_structp png = png_create_read_struct(kPngVersion, nullptr, nullptr, nullptr);
    m_Png = png;
    if (png == nullptr)
        return Fail();
    png_infop info = png_create_info_struct(png);
    m_Info = info;
    if (info == nullptr || setjmp(png_jmpbuf(png)))
    {
        Destroy();
        return Fail();
    }
    png_set_read_fn(png, static_cast<ImageDecoder*>(this), PngRead);
    png_read_info(png, info);
    m_Width = png_get_image_width(png, info);
    m_Height = png_get_image_height(png, info);
}

void PngDecoder::Decode(uint8_t* destination, size_t rowBytes, bool flip, TextureFormat format)
{
    if (m_Failed || m_Png == nullptr)
        return;
    png_structp png = static_cast<png_structp>(m_Png);
    png_infop info = static_cast<png_infop>(m_Info);
    // Allocated before the jump point so that a library error frees it on the normal path.
    std::vector<png_bytep> rows(m_Height);
    if (setjmp(png_jmpbuf(png)))
    {
        Destroy();
        return Fail();
    }
    const int colorType = png_get_color_type(png, info);
    const int bitDepth = png_get_bit_depth(png, info);
    const bool hasAlpha = (colorType & PNG_COLOR_MASK_ALPHA) != 0;
    switch (format)
    {
        case kTexFormatBGRA32:
            png_set_bgr(png);
            if (!hasAlpha)
                png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
            break;
        case kTexFormatARGB32:
            if (!hasAlpha)
                png_set_filler(png, 0xFF, PNG_FILLER_BEFORE);
            png_set_swap_alpha(png);
            break;
        case kTexFormatRGBA32:
            if (!hasAlpha)
                png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
            break;
        default:
            Destroy();
            return Fail();
    }
    png_set_strip_16(png);
    png_set_packing(png);
    if (!m_StrictCRC)
        png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
    if (colorType == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8)
        png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_tRNS_to_alpha(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(png);
    double gamma = 0.0;
    if (png_get_gAMA(png, info, &gamma))
        png_set_gamma(png, 2.0, gamma);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Rows of any other width would run past the destination.
    if (png_get_rowbytes(png, info) != static_cast<size_t>(m_Width) * 4 || rowBytes < static_cast<size_t>(m_Width) * 4)
    {
        Destroy();
        return Fail();
    }
    for (uint32_t i = 0; i < m_Height; ++i)
        rows[i] = destination + (flip ? (m_Height - 1 - i) : i) * rowBytes;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
}

struct JpegDecoder::State
{
    jpeg_decompress_struct cinfo;
    JpegErrorJump error;
    jpeg_source_mgr source;
    ImageDecoder* owner;
    bool created;
    uint8_t buffer[kJpegInputSize + 2];
};

namespace
{
JpegDecoder::State* StateOf(j_decompress_ptr cinfo)
{
    return static_cast<JpegDecoder::State*>(cinfo->client_data);
}

void JpegInitSource(j_decompress_ptr) {}
void JpegTermSource(j_decompress_ptr) {}

boolean JpegFillInput(j_decompress_ptr cinfo)
{
    JpegDecoder::State* s = StateOf(cinfo);
    size_t n = s->owner->Read(s->buffer, kJpegInputSize);
    if (n < kJpegInputSize)
    {
        // An early end is completed with an end-of-image marker so the library stops cleanly.
        s->buffer[n++] = 0xFF;
        s->buffer[n++] = JPEG_EOI;
    }
    s->source.next_input_byte = s->buffer;
    s->source.bytes_in_buffer = n;
    return TRUE;
}

void JpegSkipInput(j_decompress_ptr cinfo, long count)
{
    JpegDecoder::State* s = StateOf(cinfo);
    while (count > 0)
    {
        if (s->source.bytes_in_buffer == 0)
            JpegFillInput(cinfo);
        const size_t n = std::min(static_cast<size_t>(count), s->source.bytes_in_buffer);
        s->source.next_input_byte += n;
        s->source.bytes_in_buffer -= n;
        count -= static_cast<long>(n);
    }
}
} // namespace

JpegDecoder::JpegDecoder() = default;

JpegDecoder::~JpegDecoder()
{
    Destroy();
}

void JpegDecoder::Destroy()
{
    if (m_State == nullptr)
        return;
    if (m_State->created)
        jpeg_destroy_decompress(&m_State->cinfo);
    delete m_State;
    m_State = nullptr;
}

void JpegDecoder::ReadHeader()
{
    m_State = new State();
    std::memset(static_cast<void*>(m_State), 0, sizeof(State));
    State* s = m_State;
    s->owner = this;
    s->cinfo.err = jpeg_std_error(&s->error.standard);
    s->error.standard.error_exit = JpegErrorExit;
    if (setjmp(s->error.jump))
    {
        Destroy();
        return Fail();
    }
    jpeg_CreateDecompress(&s->cinfo, kJpegVersion, sizeof(s->cinfo));
    s->created = true;
    s->cinfo.client_data = s;
    s->source.init_source = JpegInitSource;
    s->source.fill_input_buffer = JpegFillInput;
    s->source.skip_input_data = JpegSkipInput;
    s->source.resync_to_restart = jpeg_resync_to_restart;
    s->source.term_source = JpegTermSource;
    s->cinfo.src = &s->source;
    if (jpeg_read_header(&s->cinfo, TRUE) != JPEG_HEADER_OK || s->cinfo.image_height == 0)
    {
        Destroy();
        return Fail();
    }
    m_Width = s->cinfo.image_width;
    m_Height = s->cinfo.image_height;
}

void JpegDecoder::Decode(uint8_t* destination, size_t rowBytes, bool flip, TextureFormat format)
{
    if (m_Failed || m_State == nullptr)
        return;
    State* s = m_State;
    J_COLOR_SPACE space;
    size_t pixelBytes = 4;
    switch (format)
    {
        case kTexFormatRGB24: space = JCS_RGB, pixelBytes = 3; break;
        case kTexFormatRGBA32: space = JCS_EXT_RGBA; break;
        case kTexFormatARGB32: space = JCS_EXT_ARGB; break;
        case kTexFormatBGR24: space = JCS_EXT_BGR, pixelBytes = 3; break;
        case kTexFormatBGRA32: space = JCS_EXT_BGRA; break;
        default:
            Destroy();
            return Fail();
    }
    if (setjmp(s->error.jump))
    {
        Destroy();
        return Fail();
    }
    s->cinfo.out_color_space = space;
    jpeg_start_decompress(&s->cinfo);
    // Output of any other size would run past the destination.
    if (s->cinfo.output_width != m_Width || s->cinfo.output_height != m_Height || rowBytes < pixelBytes * m_Width)
    {
        Destroy();
        return Fail();
    }
    while (s->cinfo.output_scanline < s->cinfo.output_height)
    {
        const uint32_t line = s->cinfo.output_scanline;
        JSAMPROW row = destination + (flip ? (m_Height - 1 - line) : line) * rowBytes;
        jpeg_read_scanlines(&s->cinfo, &row, 1);
    }
    jpeg_finish_decompress(&s->cinfo);
    Destroy();
}

// ---- LoadImage ----

bool LoadImage(Texture2D& texture, const uint8_t* data, size_t size, bool compress, bool markNonReadable)
{
    compress = compress && GetGraphicsCaps().IsFormatSupported(static_cast<GraphicsFormat>(101), kUsageSample);
    texture.UnshareTextureData();
    bool decoded = false;
    if (data != nullptr && size > 0)
    {
        ImageMemorySource source{data, size};
        if (data[0] == 0xFF)
        {
            JpegDecoder decoder;
            decoder.Open(&source, MemoryReadFunction);
            decoded = DecodeIntoTexture(texture, decoder, kTexFormatRGB24, compress);
        }
        else if (data[0] == 0x89)
        {
            PngDecoder decoder;
            decoder.Open(&source, MemoryReadFunction);
            decoded = DecodeIntoTexture(texture, decoder, kTexFormatARGB32, compress);
        }
    }
    if (!decoded)
    {
        if (!texture.InitTexture(8, 8, kTexFormatRGB24, 0, 1, -1, 0, 2))
            return false;
        ImageView view;
        if (texture.GetWritableImageLevelView(0, 0, view))
            FillPlaceholder(view.GetData(), view.GetRowBytes());
    }
    if (IsDXTFormat(texture.GetEffectiveFormat()))
        return false;
    if (markNonReadable)
        texture.MarkNoLongerReadable();
    return true;
}

bool LoadImageAndUpload(Texture2D& texture, const uint8_t* data, size_t size, bool compress, bool markNonReadable)
{
    if (!LoadImage(texture, data, size, compress, markNonReadable))
        return false;
    if (IsDXTFormat(texture.GetEffectiveFormat()))
        texture.UpdateImageDataDontTouchMipmap();
    else
        texture.UpdateImageData();
    return true;
}

Texture2D* CreateTextureFromImageData(const uint8_t* data, size_t size, bool markNonReadable)
{
    auto* t = static_cast<Texture2D*>(Object::Produce(TypeOf<Texture2D>(), TypeOf<Texture2D>(), 0, kMemTexture, kCreateObjectDefault));
    if (t == nullptr)
        return nullptr;
    t->Reset();
    t->SetStoredColorSpaceNoApply(1);
    if (!LoadImage(*t, data, size, IsDXTFormat(t->GetEffectiveFormat()), markNonReadable))
    {
        DeleteObject(t);
        return nullptr;
    }
    return t;
}

void FinishCreatedTexture(Texture2D& texture)
{
    if (IsDXTFormat(texture.GetEffectiveFormat()))
        texture.UpdateImageDataDontTouchMipmap();
    else
        texture.UpdateImageData();
    texture.AwakeAfterLoad(2);
}
