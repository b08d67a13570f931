#pragma once
// Textures of the OpenGL ES device: the GL record kept in the texture resource table under the
// engine's texture identifier, storage and upload of 2D images, and reading a level back through
// a framebuffer. The GL formats come from the translation table of the graphics formats.

#include <cstdint>

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/GLWrapperGLES.h"

// GL upload form of a graphics format; internalFormat 0 when the format has none here.
struct GLFormatDesc
{
    GLenum internalFormat;
    GLenum format;
    GLenum type;
};
GLFormatDesc GetGLFormat(GraphicsFormat format);
// The texture dimension a GL sampler uniform type reads (2 to 7), -1 for types not mapped.
int32_t GetDimensionOfSamplerType(GLenum type);
bool IsMultisampleSamplerType(GLenum type);

struct TextureGLES
{
    GLuint name = 0;
    GLenum target = GL_TEXTURE_2D;
    int32_t width = 0;
    int32_t height = 0;
    int32_t mipCount = 1;
    GraphicsFormat format = 0;
    // The GL name is another owner's (a display's storage): deleting the record leaves it.
    bool external = false;
};

// The record of a texture identifier, or null (identifiers above 0xFFFFF log an error).
TextureGLES* GetTextureGLES(TextureID id);
// Creates (or re-creates) a 2D texture for the identifier and uploads its levels: `data` holds
// mipCount levels, tightly packed, largest first (null leaves the storage undefined).
TextureGLES* UploadTexture2DGLES(GLWrapperGLES& wrapper, TextureID id, GraphicsFormat format, int32_t width, int32_t height, int32_t mipCount,
                                 const uint8_t* data);
// Creates (or re-creates) a cube map: `data` holds the six faces one after another, each with its
// mipCount levels, largest first (uncompressed formats).
TextureGLES* UploadTextureCubeGLES(GLWrapperGLES& wrapper, TextureID id, GraphicsFormat format, int32_t width, int32_t mipCount, const uint8_t* data);
// Creates (or re-creates) a 3D texture: `data` holds mipCount levels, each halving width, height
// and depth, every level its depth images one after another (uncompressed formats).
TextureGLES* UploadTexture3DGLES(GLWrapperGLES& wrapper, TextureID id, GraphicsFormat format, int32_t width, int32_t height, int32_t depth,
                                 int32_t mipCount, const uint8_t* data);
// Creates (or re-creates) a layered texture (GL_TEXTURE_2D_ARRAY, or GL_TEXTURE_CUBE_MAP_ARRAY with
// six layers per cube): `data` holds the layers `layerStride` bytes apart, each with its mipCount
// levels, largest first (uncompressed formats).
TextureGLES* UploadTextureLayersGLES(GLWrapperGLES& wrapper, TextureID id, GLenum target, GraphicsFormat format, int32_t width, int32_t height,
                                     int32_t layers, int32_t mipCount, const uint8_t* data, size_t layerStride);
void DeleteTextureGLES(GLWrapperGLES& wrapper, TextureID id);
// Enters a GL texture another owner keeps under the identifier (a record of its own, replacing any).
TextureGLES* RegisterExternalTextureGLES(GLWrapperGLES& wrapper, TextureID id, GLuint name, int32_t width, int32_t height);
// Binds the texture to the unit (unit 0 .. 31); a missing record binds nothing.
void BindUnitTexture(GLWrapperGLES& wrapper, int unit, TextureID id);
// Reads a rectangle of a level as 8-bit RGBA rows (width * 4 bytes each) through a temporary
// framebuffer; false when the texture is missing or cannot be attached.
bool ReadTexturePixelsRGBA8(GLWrapperGLES& wrapper, TextureID id, int level, int x, int y, int width, int height, uint8_t* out);

// A sub-rectangle of a level (tightly packed rows of the texture's format).
bool UploadTextureSubImageGLES(GLWrapperGLES& wrapper, TextureID id, int level, int x, int y, int width, int height, const uint8_t* data);
// Builds the levels below the first from it.
void GenerateMipmapsGLES(GLWrapperGLES& wrapper, TextureID id);

// Sampler state: filter 0 point, 1 bilinear, 2 trilinear; wrap 0 repeat, 1 clamp, 2 mirror,
// 3 mirror once (clamp where the context lacks it).
struct GLSamplerDesc
{
    int filter = 1;
    int wrapU = 0, wrapV = 0, wrapW = 0;
    int anisotropy = 0;
    bool sRGBDecode = true;
};
// Applies the state as parameters of the texture.
void ApplySamplerStateGLES(GLWrapperGLES& wrapper, TextureID id, const GLSamplerDesc& desc);
// A sampler object with the state (no mip maps assumed: the minifying filter has no mip part).
GLuint CreateSamplerGLES(GLWrapperGLES& wrapper, const GLSamplerDesc& desc);
void DeleteSamplerGLES(GLWrapperGLES& wrapper, GLuint& sampler);

// Sparse (partially resident) textures, where the context has them. CreateSparseGLTexture makes
// the bound texture of the target sparse with immutable storage of mipCount levels and commits
// its mip tail; the tile (virtual page) size of the format comes back. A size that is not a
// multiple of the tile logs an error and leaves the texture without storage (false).
bool CreateSparseGLTexture(GLWrapperGLES& wrapper, GLenum target, GraphicsFormat format, int mipCount, int width, int height, int& tileWidth,
                           int& tileHeight, int& firstTailLevel);
// Makes the pages of a region of a level of the bound texture resident (commit) or not.
void CommitSparsePages(GLWrapperGLES& wrapper, GLenum target, int level, int x, int y, int z, int width, int height, int depth, bool commit);
