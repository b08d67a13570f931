#include "Runtime/GfxDevice/opengles/TexturesGLES.h"

#include <algorithm>
#include <cstdio>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/GraphicsFormat.h"
#include "Runtime/Logging/LogAssert.h"

GLFormatDesc GetGLFormat(GraphicsFormat f)
{
    // Uncompressed: internal format, pixel format, component type. Compressed: internal format only.
    switch (f)
    {
        case kFormatR8_UNorm: return {GL_R8, GL_RED, GL_UNSIGNED_BYTE};
        case kFormatR8G8_UNorm: return {GL_RG8, GL_RG, GL_UNSIGNED_BYTE};
        case kFormatR8G8B8_UNorm: return {GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE};
        case kFormatR8G8B8A8_UNorm: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE};
        case kFormatR8G8B8_SRGB: return {GL_SRGB8, GL_RGB, GL_UNSIGNED_BYTE};
        case kFormatR8G8B8A8_SRGB: return {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE};
        case kFormatR8_SNorm: return {GL_R8_SNORM, GL_RED, GL_BYTE};
        case kFormatR8G8_SNorm: return {GL_RG8_SNORM, GL_RG, GL_BYTE};
        case kFormatR8G8B8_SNorm: return {GL_RGB8_SNORM, GL_RGB, GL_BYTE};
        case kFormatR8G8B8A8_SNorm: return {GL_RGBA8_SNORM, GL_RGBA, GL_BYTE};
        case kFormatR8_UInt: return {GL_R8UI, GL_RED_INTEGER, GL_UNSIGNED_BYTE};
        case kFormatR8G8_UInt: return {GL_RG8UI, GL_RG_INTEGER, GL_UNSIGNED_BYTE};
        case kFormatR8G8B8_UInt: return {GL_RGB8UI, GL_RGB_INTEGER, GL_UNSIGNED_BYTE};
        case kFormatR8G8B8A8_UInt: return {GL_RGBA8UI, GL_RGBA_INTEGER, GL_UNSIGNED_BYTE};
        case kFormatR8_SInt: return {GL_R8I, GL_RED_INTEGER, GL_BYTE};
        case kFormatR8G8_SInt: return {GL_RG8I, GL_RG_INTEGER, GL_BYTE};
        case kFormatR8G8B8_SInt: return {GL_RGB8I, GL_RGB_INTEGER, GL_BYTE};
        case kFormatR8G8B8A8_SInt: return {GL_RGBA8I, GL_RGBA_INTEGER, GL_BYTE};
        case kFormatR16_UNorm: return {GL_R16_EXT, GL_RED, GL_UNSIGNED_SHORT};
        case kFormatR16G16_UNorm: return {GL_RG16_EXT, GL_RG, GL_UNSIGNED_SHORT};
        case kFormatR16G16B16A16_UNorm: return {GL_RGBA16_EXT, GL_RGBA, GL_UNSIGNED_SHORT};
        case kFormatR16_UInt: return {GL_R16UI, GL_RED_INTEGER, GL_UNSIGNED_SHORT};
        case kFormatR16G16_UInt: return {GL_RG16UI, GL_RG_INTEGER, GL_UNSIGNED_SHORT};
        case kFormatR16G16B16_UInt: return {GL_RGB16UI, GL_RGB_INTEGER, GL_UNSIGNED_SHORT};
        case kFormatR16G16B16A16_UInt: return {GL_RGBA16UI, GL_RGBA_INTEGER, GL_UNSIGNED_SHORT};
        case kFormatR16_SInt: return {GL_R16I, GL_RED_INTEGER, GL_SHORT};
        case kFormatR16G16_SInt: return {GL_RG16I, GL_RG_INTEGER, GL_SHORT};
        case kFormatR16G16B16_SInt: return {GL_RGB16I, GL_RGB_INTEGER, GL_SHORT};
        case kFormatR16G16B16A16_SInt: return {GL_RGBA16I, GL_RGBA_INTEGER, GL_SHORT};
        case kFormatR32_UInt: return {GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT};
        case kFormatR32G32_UInt: return {GL_RG32UI, GL_RG_INTEGER, GL_UNSIGNED_INT};
        case kFormatR32G32B32_UInt: return {GL_RGB32UI, GL_RGB_INTEGER, GL_UNSIGNED_INT};
        case kFormatR32G32B32A32_UInt: return {GL_RGBA32UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT};
        case kFormatR32_SInt: return {GL_R32I, GL_RED_INTEGER, GL_INT};
        case kFormatR32G32_SInt: return {GL_RG32I, GL_RG_INTEGER, GL_INT};
        case kFormatR32G32B32_SInt: return {GL_RGB32I, GL_RGB_INTEGER, GL_INT};
        case kFormatR32G32B32A32_SInt: return {GL_RGBA32I, GL_RGBA_INTEGER, GL_INT};
        case kFormatR16_SFloat: return {GL_R16F, GL_RED, GL_HALF_FLOAT};
        case kFormatR16G16_SFloat: return {GL_RG16F, GL_RG, GL_HALF_FLOAT};
        case kFormatR16G16B16_SFloat: return {GL_RGB16F, GL_RGB, GL_HALF_FLOAT};
        case kFormatR16G16B16A16_SFloat: return {GL_RGBA16F, GL_RGBA, GL_HALF_FLOAT};
        case kFormatR32_SFloat: return {GL_R32F, GL_RED, GL_FLOAT};
        case kFormatR32G32_SFloat: return {GL_RG32F, GL_RG, GL_FLOAT};
        case kFormatR32G32B32_SFloat: return {GL_RGB32F, GL_RGB, GL_FLOAT};
        case kFormatR32G32B32A32_SFloat: return {GL_RGBA32F, GL_RGBA, GL_FLOAT};
        case kFormatRGBA4_UNorm: return {GL_RGBA4, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4};
        case kFormatB5G6R5_UNorm: return {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
        case kFormatRGB5A1_UNorm: return {GL_RGB5_A1, GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1};
        case kFormatRGB9E5_UFloat: return {GL_RGB9_E5, GL_RGB, GL_UNSIGNED_INT_5_9_9_9_REV};
        case kFormatRG11B10_UFloat: return {GL_R11F_G11F_B10F, GL_RGB, GL_UNSIGNED_INT_10F_11F_11F_REV};
        case kFormatRGB10A2_UNorm: return {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV};
        case kFormatRGB10A2_UInt: return {GL_RGB10_A2UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT_2_10_10_10_REV};
        case kFormatD16_UNorm: return {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT};
        case kFormatD24_UNorm: return {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT};
        case kFormatD24_UNorm_S8_UInt: return {GL_DEPTH24_STENCIL8, GL_DEPTH_STENCIL, GL_UNSIGNED_INT_24_8};
        case kFormatD32_SFloat: return {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT};
        case kFormatD32_SFloat_S8_UInt: return {GL_DEPTH32F_STENCIL8, GL_DEPTH_STENCIL, GL_FLOAT_32_UNSIGNED_INT_24_8_REV};
        case kFormatS8_UInt: return {GL_STENCIL_INDEX8, GL_STENCIL_INDEX_OES, GL_UNSIGNED_BYTE};
        case kFormatRGBA_DXT1_SRGB: return {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT1_EXT, 0, 0};
        case kFormatRGBA_DXT1_UNorm: return {GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0};
        case kFormatRGBA_DXT3_SRGB: return {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, 0, 0};
        case kFormatRGBA_DXT3_UNorm: return {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0};
        case kFormatRGBA_DXT5_SRGB: return {GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, 0, 0};
        case kFormatRGBA_DXT5_UNorm: return {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0};
        case kFormatR_BC4_UNorm: return {GL_COMPRESSED_RED_RGTC1_EXT, 0, 0};
        case kFormatR_BC4_SNorm: return {GL_COMPRESSED_SIGNED_RED_RGTC1_EXT, 0, 0};
        case kFormatRG_BC5_UNorm: return {GL_COMPRESSED_RED_GREEN_RGTC2_EXT, 0, 0};
        case kFormatRG_BC5_SNorm: return {GL_COMPRESSED_SIGNED_RED_GREEN_RGTC2_EXT, 0, 0};
        case kFormatRGB_BC6H_UFloat: return {GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT_EXT, 0, 0};
        case kFormatRGB_BC6H_SFloat: return {GL_COMPRESSED_RGB_BPTC_SIGNED_FLOAT_EXT, 0, 0};
        case kFormatRGBA_BC7_SRGB: return {GL_COMPRESSED_SRGB_ALPHA_BPTC_UNORM_EXT, 0, 0};
        case kFormatRGBA_BC7_UNorm: return {GL_COMPRESSED_RGBA_BPTC_UNORM_EXT, 0, 0};
        case kFormatRGB_ETC_UNorm: return {GL_ETC1_RGB8_OES, 0, 0};
        case kFormatRGB_ETC2_SRGB: return {GL_COMPRESSED_SRGB8_ETC2, 0, 0};
        case kFormatRGB_ETC2_UNorm: return {GL_COMPRESSED_RGB8_ETC2, 0, 0};
        case kFormatRGBA_ETC2Punchthrough_SRGB: return {GL_COMPRESSED_SRGB8_PUNCHTHROUGH_ALPHA1_ETC2, 0, 0};
        case kFormatRGBA_ETC2Punchthrough_UNorm: return {GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2, 0, 0};
        case kFormatRGBA_ETC2_SRGB: return {GL_COMPRESSED_SRGB8_ALPHA8_ETC2_EAC, 0, 0};
        case kFormatRGBA_ETC2_UNorm: return {GL_COMPRESSED_RGBA8_ETC2_EAC, 0, 0};
        case kFormatR_EAC_UNorm: return {GL_COMPRESSED_R11_EAC, 0, 0};
        case kFormatR_EAC_SNorm: return {GL_COMPRESSED_SIGNED_R11_EAC, 0, 0};
        case kFormatRG_EAC_UNorm: return {GL_COMPRESSED_RG11_EAC, 0, 0};
        case kFormatRG_EAC_SNorm: return {GL_COMPRESSED_SIGNED_RG11_EAC, 0, 0};
        case kFormatRGBA_ASTC4X4_SRGB: return {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_4x4_KHR, 0, 0};
        case kFormatRGBA_ASTC4X4_UNorm: return {GL_COMPRESSED_RGBA_ASTC_4x4_KHR, 0, 0};
        case kFormatRGBA_ASTC5X5_SRGB: return {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_5x5_KHR, 0, 0};
        case kFormatRGBA_ASTC5X5_UNorm: return {GL_COMPRESSED_RGBA_ASTC_5x5_KHR, 0, 0};
        case kFormatRGBA_ASTC6X6_SRGB: return {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_6x6_KHR, 0, 0};
        case kFormatRGBA_ASTC6X6_UNorm: return {GL_COMPRESSED_RGBA_ASTC_6x6_KHR, 0, 0};
        case kFormatRGBA_ASTC8X8_SRGB: return {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_8x8_KHR, 0, 0};
        case kFormatRGBA_ASTC8X8_UNorm: return {GL_COMPRESSED_RGBA_ASTC_8x8_KHR, 0, 0};
        case kFormatRGBA_ASTC10X10_SRGB: return {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_10x10_KHR, 0, 0};
        case kFormatRGBA_ASTC10X10_UNorm: return {GL_COMPRESSED_RGBA_ASTC_10x10_KHR, 0, 0};
        case kFormatRGBA_ASTC12X12_SRGB: return {GL_COMPRESSED_SRGB8_ALPHA8_ASTC_12x12_KHR, 0, 0};
        case kFormatRGBA_ASTC12X12_UNorm: return {GL_COMPRESSED_RGBA_ASTC_12x12_KHR, 0, 0};
        default: return {0, 0, 0};
    }
}

int32_t GetDimensionOfSamplerType(GLenum type)
{
    switch (type)
    {
        case GL_SAMPLER_2D: case GL_SAMPLER_2D_SHADOW: case GL_SAMPLER_2D_MULTISAMPLE: case GL_INT_SAMPLER_2D: case GL_INT_SAMPLER_2D_MULTISAMPLE:
        case GL_UNSIGNED_INT_SAMPLER_2D: case GL_UNSIGNED_INT_SAMPLER_2D_MULTISAMPLE:
            return 2;
        case GL_SAMPLER_3D: case GL_INT_SAMPLER_3D: case GL_UNSIGNED_INT_SAMPLER_3D:
            return 3;
        case GL_SAMPLER_CUBE: case GL_SAMPLER_CUBE_SHADOW: case GL_INT_SAMPLER_CUBE: case GL_UNSIGNED_INT_SAMPLER_CUBE:
            return 4;
        case GL_SAMPLER_2D_ARRAY:
            return 5;
        case GL_SAMPLER_CUBE_MAP_ARRAY:
            return 6;
        case GL_SAMPLER_BUFFER: case GL_INT_SAMPLER_BUFFER: case GL_UNSIGNED_INT_SAMPLER_BUFFER:
            return 7;
        default:
            return -1;
    }
}

bool IsMultisampleSamplerType(GLenum type)
{
    return type == GL_SAMPLER_2D_MULTISAMPLE;
}

TextureGLES* GetTextureGLES(TextureID id)
{
    return reinterpret_cast<TextureGLES*>(GetRegisteredNativeTexture(id));
}

TextureGLES* UploadTexture2DGLES(GLWrapperGLES& w, TextureID id, GraphicsFormat format, int32_t width, int32_t height, int32_t mipCount,
                                 const uint8_t* data)
{
    const GLFormatDesc gl = GetGLFormat(format);
    if (gl.internalFormat == 0 || width <= 0 || height <= 0 || mipCount <= 0 || !GetGraphicsCaps().IsFormatSupported(format, kUsageSample))
    {
        ErrorString("Texture format or size not supported by the OpenGL ES device");
        return nullptr;
    }
    TextureGLES* texture = GetTextureGLES(id);
    if (texture == nullptr)
    {
        texture = new TextureGLES();
        w.gl.glGenTextures(1, &texture->name);
        UpdateResource(id, reinterpret_cast<intptr_t>(texture));
        if (GetTextureGLES(id) != texture)
        {
            w.DeleteTexture(texture->name);
            delete texture;
            return nullptr;
        }
    }
    else if (texture->width != width || texture->height != height || texture->format != format || texture->mipCount != mipCount)
    {
        // Immutable storage cannot change shape: a fresh GL texture.
        w.DeleteTexture(texture->name);
        w.gl.glGenTextures(1, &texture->name);
        texture->width = 0;
    }
    w.BindTexture(0, GL_TEXTURE_2D, texture->name);
    w.gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const bool fresh = texture->width == 0;
    texture->target = GL_TEXTURE_2D;
    texture->width = width;
    texture->height = height;
    texture->mipCount = mipCount;
    texture->format = format;
    const bool immutable = GetGraphicsCaps().gles.hasTextureStorage && w.gl.glTexStorage2D != nullptr;
    const bool compressed = IsCompressedFormat(format);
    if (fresh && immutable)
        w.gl.glTexStorage2D(GL_TEXTURE_2D, mipCount, gl.internalFormat, width, height);
    const uint8_t* level = data;
    int32_t lw = width, lh = height;
    for (int32_t m = 0; m < mipCount; ++m)
    {
        const GLsizei levelSize = static_cast<GLsizei>(ComputeImageSize(lw, lh, format));
        if (compressed)
        {
            if (immutable && level != nullptr)
                w.gl.glCompressedTexSubImage2D(GL_TEXTURE_2D, m, 0, 0, lw, lh, gl.internalFormat, levelSize, level);
            else if (!immutable)
                w.gl.glCompressedTexImage2D(GL_TEXTURE_2D, m, gl.internalFormat, lw, lh, 0, level != nullptr ? levelSize : 0, level);
        }
        else if (immutable)
        {
            if (level != nullptr)
                w.gl.glTexSubImage2D(GL_TEXTURE_2D, m, 0, 0, lw, lh, gl.format, gl.type, level);
        }
        else
            w.gl.glTexImage2D(GL_TEXTURE_2D, m, static_cast<GLint>(gl.internalFormat), lw, lh, 0, gl.format, gl.type, level);
        if (level != nullptr)
            level += ComputeImageSize(lw, lh, format);
        lw = lw > 1 ? lw / 2 : 1;
        lh = lh > 1 ? lh / 2 : 1;
    }
    if (GetGraphicsCaps().gles.hasTextureMaxLevel)
        w.gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, mipCount - 1);
    w.gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipCount > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    w.gl.glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    return texture;
}

TextureGLES* UploadTextureCubeGLES(GLWrapperGLES& w, TextureID id, GraphicsFormat format, int32_t width, int32_t mipCount, const uint8_t* data)
{
    const GLFormatDesc gl = GetGLFormat(format);
    if (gl.internalFormat == 0 || width <= 0 || mipCount <= 0 || IsCompressedFormat(format) || !GetGraphicsCaps().IsFormatSupported(format, kUsageSample))
    {
        ErrorString("Texture format or size not supported by the OpenGL ES device");
        return nullptr;
    }
    // A cube map is always made afresh (its storage cannot change shape).
    DeleteTextureGLES(w, id);
    TextureGLES* texture = new TextureGLES();
    w.gl.glGenTextures(1, &texture->name);
    UpdateResource(id, reinterpret_cast<intptr_t>(texture));
    if (GetTextureGLES(id) != texture)
    {
        w.DeleteTexture(texture->name);
        delete texture;
        return nullptr;
    }
    texture->target = GL_TEXTURE_CUBE_MAP;
    texture->width = width;
    texture->height = width;
    texture->mipCount = mipCount;
    texture->format = format;
    w.BindTexture(0, GL_TEXTURE_CUBE_MAP, texture->name);
    w.gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    const bool immutable = GetGraphicsCaps().gles.hasTextureStorage && w.gl.glTexStorage2D != nullptr;
    if (immutable)
        w.gl.glTexStorage2D(GL_TEXTURE_CUBE_MAP, mipCount, gl.internalFormat, width, width);
    const uint8_t* level = data;
    for (int face = 0; face < 6; ++face)
    {
        int32_t size = width;
        for (int32_t m = 0; m < mipCount; ++m)
        {
            const GLenum target = GL_TEXTURE_CUBE_MAP_POSITIVE_X + face;
            if (immutable)
            {
                if (level != nullptr)
                    w.gl.glTexSubImage2D(target, m, 0, 0, size, size, gl.format, gl.type, level);
            }
            else
                w.gl.glTexImage2D(target, m, static_cast<GLint>(gl.internalFormat), size, size, 0, gl.format, gl.type, level);
            if (level != nullptr)
                level += ComputeImageSize(size, size, format);
            size = size > 1 ? size / 2 : 1;
        }
    }
    if (GetGraphicsCaps().gles.hasTextureMaxLevel)
        w.gl.glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, mipCount - 1);
    w.gl.glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, mipCount > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    w.gl.glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    return texture;
}

namespace
{
// A fresh record and GL name of the target for the identifier (the storage cannot change shape);
// null when the format has no upload form or the identifier cannot hold a record.
TextureGLES* MakeFreshTextureGLES(GLWrapperGLES& w, TextureID id, GLenum target, GraphicsFormat format, int32_t width, int32_t height,
                                  int32_t extent, int32_t mipCount)
{
    const GLFormatDesc gl = GetGLFormat(format);
    if (gl.internalFormat == 0 || width <= 0 || height <= 0 || extent <= 0 || mipCount <= 0 || IsCompressedFormat(format) ||
        !GetGraphicsCaps().IsFormatSupported(format, kUsageSample) || w.gl.glTexImage3D == nullptr)
    {
        ErrorString("Texture format or size not supported by the OpenGL ES device");
        return nullptr;
    }
    DeleteTextureGLES(w, id);
    TextureGLES* texture = new TextureGLES();
    w.gl.glGenTextures(1, &texture->name);
    UpdateResource(id, reinterpret_cast<intptr_t>(texture));
    if (GetTextureGLES(id) != texture)
    {
        w.DeleteTexture(texture->name);
        delete texture;
        return nullptr;
    }
    texture->target = target;
    texture->width = width;
    texture->height = height;
    texture->mipCount = mipCount;
    texture->format = format;
    w.BindTexture(0, target, texture->name);
    w.gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    return texture;
}

void FinishTextureLevels(GLWrapperGLES& w, GLenum target, int32_t mipCount)
{
    if (GetGraphicsCaps().gles.hasTextureMaxLevel)
        w.gl.glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, mipCount - 1);
    w.gl.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, mipCount > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    w.gl.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}
} // namespace

TextureGLES* UploadTexture3DGLES(GLWrapperGLES& w, TextureID id, GraphicsFormat format, int32_t width, int32_t height, int32_t depth,
                                 int32_t mipCount, const uint8_t* data)
{
    TextureGLES* texture = MakeFreshTextureGLES(w, id, GL_TEXTURE_3D, format, width, height, depth, mipCount);
    if (texture == nullptr)
        return nullptr;
    const GLFormatDesc gl = GetGLFormat(format);
    const bool immutable = GetGraphicsCaps().gles.hasTextureStorage && w.gl.glTexStorage3D != nullptr;
    if (immutable)
        w.gl.glTexStorage3D(GL_TEXTURE_3D, mipCount, gl.internalFormat, width, height, depth);
    const uint8_t* level = data;
    for (int32_t m = 0, lw = width, lh = height, ld = depth; m < mipCount; ++m)
    {
        if (!immutable)
            w.gl.glTexImage3D(GL_TEXTURE_3D, m, static_cast<GLint>(gl.internalFormat), lw, lh, ld, 0, gl.format, gl.type, level);
        else if (level != nullptr)
            w.gl.glTexSubImage3D(GL_TEXTURE_3D, m, 0, 0, 0, lw, lh, ld, gl.format, gl.type, level);
        if (level != nullptr)
            level += ComputeImageSize(lw, lh, format) * static_cast<size_t>(ld);
        lw = lw > 1 ? lw / 2 : 1;
        lh = lh > 1 ? lh / 2 : 1;
        ld = ld > 1 ? ld / 2 : 1;
    }
    FinishTextureLevels(w, GL_TEXTURE_3D, mipCount);
    return texture;
}

TextureGLES* UploadTextureLayersGLES(GLWrapperGLES& w, TextureID id, GLenum target, GraphicsFormat format, int32_t width, int32_t height,
                                     int32_t layers, int32_t mipCount, const uint8_t* data, size_t layerStride)
{
    if (target != GL_TEXTURE_2D_ARRAY && (target != GL_TEXTURE_CUBE_MAP_ARRAY || layers % 6 != 0 || width != height))
    {
        ErrorString("Texture format or size not supported by the OpenGL ES device");
        return nullptr;
    }
    TextureGLES* texture = MakeFreshTextureGLES(w, id, target, format, width, height, layers, mipCount);
    if (texture == nullptr)
        return nullptr;
    const GLFormatDesc gl = GetGLFormat(format);
    const bool immutable = GetGraphicsCaps().gles.hasTextureStorage && w.gl.glTexStorage3D != nullptr;
    if (immutable)
        w.gl.glTexStorage3D(target, mipCount, gl.internalFormat, width, height, layers);
    else
        for (int32_t m = 0, lw = width, lh = height; m < mipCount; ++m, lw = lw > 1 ? lw / 2 : 1, lh = lh > 1 ? lh / 2 : 1)
            w.gl.glTexImage3D(target, m, static_cast<GLint>(gl.internalFormat), lw, lh, layers, 0, gl.format, gl.type, nullptr);
    // Each layer's levels go to their place one image at a time.
    for (int32_t layer = 0; data != nullptr && layer < layers; ++layer)
    {
        const uint8_t* level = data + layerStride * static_cast<size_t>(layer);
        for (int32_t m = 0, lw = width, lh = height; m < mipCount; ++m)
        {
            w.gl.glTexSubImage3D(target, m, 0, 0, layer, lw, lh, 1, gl.format, gl.type, level);
            level += ComputeImageSize(lw, lh, format);
            lw = lw > 1 ? lw / 2 : 1;
            lh = lh > 1 ? lh / 2 : 1;
        }
    }
    FinishTextureLevels(w, target, mipCount);
    return texture;
}

void DeleteTextureGLES(GLWrapperGLES& w, TextureID id)
{
    TextureGLES* texture = GetTextureGLES(id);
    if (texture == nullptr)
        return;
    if (!texture->external)
        w.DeleteTexture(texture->name);
    UpdateResource(id, 0);
    delete texture;
}

TextureGLES* RegisterExternalTextureGLES(GLWrapperGLES& w, TextureID id, GLuint name, int32_t width, int32_t height)
{
    DeleteTextureGLES(w, id);
    TextureGLES* texture = new TextureGLES();
    texture->name = name;
    texture->width = width;
    texture->height = height;
    texture->format = kFormatR8G8B8A8_UNorm;
    texture->external = true;
    UpdateResource(id, reinterpret_cast<intptr_t>(texture));
    if (GetTextureGLES(id) != texture)
    {
        delete texture;
        return nullptr;
    }
    return texture;
}

void BindUnitTexture(GLWrapperGLES& w, int unit, TextureID id)
{
    if (TextureGLES* texture = GetTextureGLES(id))
        w.BindTexture(unit, texture->target, texture->name);
}

bool ReadTexturePixelsRGBA8(GLWrapperGLES& w, TextureID id, int level, int x, int y, int width, int height, uint8_t* out)
{
    TextureGLES* texture = GetTextureGLES(id);
    if (texture == nullptr || out == nullptr || width <= 0 || height <= 0)
        return false;
    // The rectangle must lie inside the level: nothing is written past the caller's rows.
    const int lw = texture->width >> level > 0 ? texture->width >> level : 1;
    const int lh = texture->height >> level > 0 ? texture->height >> level : 1;
    if (x < 0 || y < 0 || x + width > lw || y + height > lh)
        return false;
    GLuint framebuffer = 0;
    w.gl.glGenFramebuffers(1, &framebuffer);
    w.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    w.gl.glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture->name, level);
    const bool complete = w.gl.glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    if (complete)
    {
        w.gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
        w.gl.glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out);
    }
    w.BindFramebuffer(GL_FRAMEBUFFER, 0);
    w.gl.glDeleteFramebuffers(1, &framebuffer);
    return complete;
}

namespace
{
GLenum WrapMode(int wrap)
{
    switch (wrap)
    {
        case 1: return GL_CLAMP_TO_EDGE;
        case 2: return GL_MIRRORED_REPEAT;
        case 3: return GetGraphicsCaps().hasMirrorOnceWrap ? GL_MIRROR_CLAMP_TO_EDGE_EXT : GL_CLAMP_TO_EDGE;
        default: return GL_REPEAT;
    }
}

GLenum MinFilter(int filter, bool mipmaps)
{
    if (!mipmaps)
        return filter == 0 ? GL_NEAREST : GL_LINEAR;
    return filter == 0 ? GL_NEAREST_MIPMAP_NEAREST : (filter == 1 ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR);
}

template<class SetInt, class SetFloat>
void WriteSamplerState(const GLSamplerDesc& d, bool mipmaps, SetInt setInt, SetFloat setFloat)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    setInt(GL_TEXTURE_WRAP_S, WrapMode(d.wrapU));
    setInt(GL_TEXTURE_WRAP_T, WrapMode(d.wrapV));
    if (caps.has3DTextures)
        setInt(GL_TEXTURE_WRAP_R, WrapMode(d.wrapW));
    setInt(GL_TEXTURE_MAG_FILTER, d.filter == 0 ? GL_NEAREST : GL_LINEAR);
    setInt(GL_TEXTURE_MIN_FILTER, MinFilter(d.filter, mipmaps));
    if (d.anisotropy > 0 && caps.hasAnisoFilter)
        setFloat(GL_TEXTURE_MAX_ANISOTROPY_EXT, static_cast<float>(d.anisotropy < caps.maxAnisotropy ? d.anisotropy : caps.maxAnisotropy));
    if (caps.gles.hasTextureSRGBDecode && !d.sRGBDecode)
        setInt(GL_TEXTURE_SRGB_DECODE_EXT, GL_SKIP_DECODE_EXT);
}
} // namespace

bool UploadTextureSubImageGLES(GLWrapperGLES& w, TextureID id, int level, int x, int y, int width, int height, const uint8_t* data)
{
    TextureGLES* texture = GetTextureGLES(id);
    if (texture == nullptr || data == nullptr || level < 0 || level >= texture->mipCount)
        return false;
    const int lw = texture->width >> level > 0 ? texture->width >> level : 1;
    const int lh = texture->height >> level > 0 ? texture->height >> level : 1;
    if (x < 0 || y < 0 || width <= 0 || height <= 0 || x + width > lw || y + height > lh)
        return false;
    const GLFormatDesc gl = GetGLFormat(texture->format);
    w.BindTexture(0, texture->target, texture->name);
    w.gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (IsCompressedFormat(texture->format))
        w.gl.glCompressedTexSubImage2D(texture->target, level, x, y, width, height, gl.internalFormat,
                                       static_cast<GLsizei>(ComputeImageSize(width, height, texture->format)), data);
    else
        w.gl.glTexSubImage2D(texture->target, level, x, y, width, height, gl.format, gl.type, data);
    return true;
}

void GenerateMipmapsGLES(GLWrapperGLES& w, TextureID id)
{
    TextureGLES* texture = GetTextureGLES(id);
    if (texture == nullptr || texture->target == GL_TEXTURE_EXTERNAL_OES)
        return;
    w.BindTexture(0, texture->target, texture->name);
    w.gl.glGenerateMipmap(texture->target);
}

void ApplySamplerStateGLES(GLWrapperGLES& w, TextureID id, const GLSamplerDesc& desc)
{
    TextureGLES* texture = GetTextureGLES(id);
    if (texture == nullptr)
        return;
    const GLenum target = texture->target;
    w.BindTexture(0, target, texture->name);
    WriteSamplerState(
        desc, texture->mipCount > 1, [&](GLenum p, GLenum v) { w.gl.glTexParameteri(target, p, static_cast<GLint>(v)); },
        [&](GLenum p, float v) { w.gl.glTexParameterf(target, p, v); });
}

GLuint CreateSamplerGLES(GLWrapperGLES& w, const GLSamplerDesc& desc)
{
    GLuint sampler = 0;
    w.gl.glGenSamplers(1, &sampler);
    WriteSamplerState(
        desc, false, [&](GLenum p, GLenum v) { w.gl.glSamplerParameteri(sampler, p, static_cast<GLint>(v)); },
        [&](GLenum p, float v) { w.gl.glSamplerParameteri(sampler, p, static_cast<GLint>(v)); });
    return sampler;
}

void DeleteSamplerGLES(GLWrapperGLES& w, GLuint& sampler)
{
    if (sampler != 0 && sampler != ~0u)
        w.gl.glDeleteSamplers(1, &sampler);
    sampler = ~0u;
}

namespace
{
constexpr GLenum kGLVirtualPageSizeX = 0x9195;
constexpr GLenum kGLVirtualPageSizeY = 0x9196;
constexpr GLenum kGLTextureSparse = 0x91A6;
constexpr GLenum kGLNumSparseLevels = 0x91AA;
} // namespace

bool CreateSparseGLTexture(GLWrapperGLES& w, GLenum target, GraphicsFormat format, int mipCount, int width, int height, int& tileWidth,
                           int& tileHeight, int& firstTailLevel)
{
    tileWidth = tileHeight = 1;
    firstTailLevel = 0;
    const GLFormatDesc gl = GetGLFormat(format);
    if (gl.internalFormat == 0 || w.gl.glGetInternalformativ == nullptr || w.gl.glTexStorage2D == nullptr || w.gl.glTexPageCommitment == nullptr)
        return false;
    GLint tw = 0, th = 0;
    w.gl.glGetInternalformativ(target, gl.internalFormat, kGLVirtualPageSizeX, 1, &tw);
    w.gl.glGetInternalformativ(target, gl.internalFormat, kGLVirtualPageSizeY, 1, &th);
    tileWidth = tw;
    tileHeight = th;
    // A format without pages answers 0: no size is a multiple of it.
    if (tw <= 0 || th <= 0 || width % tw != 0 || height % th != 0)
    {
        char message[256];
        std::snprintf(message, sizeof(message),
                      "Sparse textures on OpenGL must be multiple of tile size. Tile size for this format is %ix%i; trying to create texture of size %ix%i", tw,
                      th, width, height);
        ErrorString(message);
        return false;
    }
    w.gl.glTexParameteri(target, kGLTextureSparse, GL_TRUE);
    w.gl.glTexStorage2D(target, mipCount, gl.internalFormat, width, height);
    GLint tail = 0;
    w.gl.glGetTexParameteriv(target, kGLNumSparseLevels, &tail);
    firstTailLevel = tail;
    // The levels smaller than a page share the tail's pages: always resident.
    if (tail < mipCount)
        CommitSparsePages(w, target, tail, 0, 0, 0, std::max(1, width >> tail), std::max(1, height >> tail), 1, true);
    return true;
}

void CommitSparsePages(GLWrapperGLES& w, GLenum target, int level, int x, int y, int z, int width, int height, int depth, bool commit)
{
    if (w.gl.glTexPageCommitment != nullptr)
        w.gl.glTexPageCommitment(target, level, x, y, z, width, height, depth, commit ? GL_TRUE : GL_FALSE);
}
