// fuzz-deps: vivov_image_conversion
// Fuzz target for the PNG and JPEG decoders: scripts hand them bytes from anywhere (downloads, files
// the player wrote, other apps), so any bytes must decode or fail without reading past the input or
// writing past the image the header announced.

#include "fuzz/ImageCodecFuzz.h"

#include <cstdlib>
#include <cstring>

#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Graphics/Image.h"

namespace
{
// Headers may announce any size; the body only decodes what fits this many pixels, so that a run
// is not spent allocating (the real loader asks the texture, which refuses what memory cannot hold).
constexpr uint64_t kMaxFuzzPixels = 1u << 20;

bool DecodeOne(ImageDecoder& decoder, const uint8_t* data, size_t size, TextureFormat format, uint32_t bytesPerPixel, bool flip)
{
    ImageMemorySource source{data, size};
    decoder.Open(&source, MemoryReadFunction);
    const uint64_t w = decoder.GetWidth(), h = decoder.GetHeight();
    if (decoder.Failed() || w == 0 || h == 0 || w * h > kMaxFuzzPixels)
        return false;
    const size_t rowBytes = static_cast<size_t>(w) * bytesPerPixel;
    // Exactly the announced image: the address sanitizer catches a write past it.
    std::vector<uint8_t> pixels(rowBytes * static_cast<size_t>(h));
    decoder.Decode(pixels.data(), rowBytes, flip, format);
    return !decoder.Failed();
}
} // namespace

bool ImageCodecFuzzOneInput(const uint8_t* data, size_t size)
{
    if (data == nullptr || size == 0)
        return false;
    bool any = false;
    const struct
    {
        TextureFormat format;
        uint32_t bytes;
    } formats[] = {{kTexFormatARGB32, 4}, {kTexFormatRGBA32, 4}, {kTexFormatRGB24, 3}};
    for (const auto& f : formats)
        for (bool flip : {false, true})
        {
            PngDecoder png(false);
            any |= DecodeOne(png, data, size, f.format, f.bytes, flip);
            PngDecoder strict(true);
            any |= DecodeOne(strict, data, size, f.format, f.bytes, flip);
            JpegDecoder jpeg;
            any |= DecodeOne(jpeg, data, size, f.format, f.bytes, flip);
        }
    return any;
}

std::vector<std::string> BuildImageCodecSamples()
{
    std::vector<std::string> samples;
    const struct
    {
        int32_t width, height;
        TextureFormat format;
        uint32_t bytes;
    } images[] = {{1, 1, kTexFormatRGBA32, 4}, {3, 2, kTexFormatRGB24, 3}, {17, 5, kTexFormatARGB32, 4}, {8, 8, kTexFormatAlpha8, 1}};
    for (const auto& i : images)
    {
        std::vector<uint8_t> pixels(static_cast<size_t>(i.width) * i.height * i.bytes);
        for (size_t k = 0; k < pixels.size(); ++k)
            pixels[k] = static_cast<uint8_t>(k * 37 + 11);
        ImageView view(i.width, i.height, i.width * static_cast<int32_t>(i.bytes), i.format, pixels.data());
        dynamic_array<uint8_t> encoded;
        if (EncodeImagePNG(view, encoded))
            samples.emplace_back(reinterpret_cast<const char*>(encoded.data()), encoded.size());
        encoded.clear();
        if (i.format != kTexFormatAlpha8 && EncodeImageJPG(view, encoded, 75))
            samples.emplace_back(reinterpret_cast<const char*>(encoded.data()), encoded.size());
    }
    return samples;
}

#ifndef VIVOV_FUZZ_BODY_ONLY
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ImageCodecFuzzOneInput(data, size);
    return 0;
}
#endif
