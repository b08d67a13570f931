#include "Runtime/Graphics/ImageResample.h"

#include <cmath>
#include <mutex>

#include "Runtime/Allocator/MemoryMacros.h"

#define STBIR_MALLOC(size, context) ((void)(context), VIVOV_MALLOC_NULL(kMemImage, (size)))
#define STBIR_FREE(ptr, context) ((void)(context), VIVOV_FREE(kMemImage, (ptr)))
#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#pragma GCC diagnostic ignored "-Wsign-compare"
#include <stb/stb_image_resize.h>
#pragma GCC diagnostic pop

float LiftedMitchellKernel(float x)
{
    x = std::fabs(x);
    float m;
    if (x < 1.0f)
        m = (7.0f * x * x * x - 12.0f * x * x + 16.0f / 3.0f) / 6.0f;
    else if (x < 2.0f)
        m = (-7.0f / 3.0f * x * x * x + 12.0f * x * x - 20.0f * x + 32.0f / 3.0f) / 6.0f;
    else
        return 0.0f;
    return (m + 2.0f / 27.0f) * 27.0f / 35.0f;
}

namespace
{
// The library's filter table is fixed; the lifted kernel takes the slot of the Catmull-Rom filter,
// which this engine never asks for.
constexpr stbir_filter kLiftedMitchellFilter = STBIR_FILTER_CATMULLROM;
std::once_flag s_FilterOnce;

float LiftedMitchell(float x, float scale)
{
    (void)scale;
    return LiftedMitchellKernel(x);
}

void InstallLiftedMitchell()
{
    stbir__filter_info_table[kLiftedMitchellFilter].kernel = &LiftedMitchell;
    stbir__filter_info_table[kLiftedMitchellFilter].support = &stbir__support_two;
}

struct ResampleChannels
{
    int channels;
    int alphaChannel; // -1: none
    stbir_datatype type;
};

bool GetResampleChannels(TextureFormat f, ResampleChannels& out)
{
    switch (f)
    {
        // Alpha8's one channel is its alpha (index 0; an index past the channel count would make
        // the library refuse the image).
        case kTexFormatAlpha8: out = {1, 0, STBIR_TYPE_UINT8}; return true;
        case kTexFormatRGB24: out = {3, -1, STBIR_TYPE_UINT8}; return true;
        case kTexFormatRGBA32: out = {4, 3, STBIR_TYPE_UINT8}; return true;
        case kTexFormatARGB32: out = {4, 0, STBIR_TYPE_UINT8}; return true;
        case kTexFormatARGBFloat: out = {4, 0, STBIR_TYPE_FLOAT}; return true;
        case kTexFormatBGR24: out = {3, -1, STBIR_TYPE_UINT8}; return true;
        case kTexFormatR16: out = {1, -1, STBIR_TYPE_UINT16}; return true;
        case kTexFormatBGRA32: out = {4, 3, STBIR_TYPE_UINT8}; return true;
        case kTexFormatRGBAFloat: out = {4, 3, STBIR_TYPE_FLOAT}; return true;
        case kTexFormatRGBFloat: out = {3, -1, STBIR_TYPE_FLOAT}; return true;
        default: return false;
    }
}
} // namespace

bool ResampleSameFormat(const ImageView& src, const ImageView& dst)
{
    ResampleChannels rc;
    if (src.GetData() == nullptr || dst.GetData() == nullptr || src.GetFormat() != dst.GetFormat() || !GetResampleChannels(src.GetFormat(), rc))
        return false;
    std::call_once(s_FilterOnce, &InstallLiftedMitchell);
    const stbir_filter shrink = IsHDRTextureFormat(src.GetFormat()) ? kLiftedMitchellFilter : STBIR_FILTER_MITCHELL;
    const stbir_filter fh = dst.GetWidth() < src.GetWidth() ? shrink : STBIR_FILTER_CUBICBSPLINE;
    const stbir_filter fv = dst.GetHeight() < src.GetHeight() ? shrink : STBIR_FILTER_CUBICBSPLINE;
    return stbir_resize(src.GetData(), src.GetWidth(), src.GetHeight(), src.GetRowBytes(), dst.GetData(), dst.GetWidth(), dst.GetHeight(),
                        dst.GetRowBytes(), rc.type, rc.channels, rc.alphaChannel, STBIR_FLAG_ALPHA_PREMULTIPLIED, STBIR_EDGE_CLAMP,
                        STBIR_EDGE_CLAMP, fh, fv, STBIR_COLORSPACE_LINEAR, nullptr) != 0;
}
