#pragma once
// Drawing video pictures: the decode shader "Hidden/VideoDecode" and its table of passes (planes
// to RGBA, flipped RGBA copies, and the composite pass that draws an output texture into a
// target), the decode blit, the video quad (with stereo layouts), the rectangle a picture covers
// for each aspect-ratio mode, and the cube-map layouts of pictures drawn into cube targets.

#include <cstdint>

class Material;
class RenderTexture;

namespace video
{
struct VideoDecodePass
{
    int32_t pass = -1;
    Material* material = nullptr;
};

// Entries 0-6 of the decode table are found by name on first use; 7-12 stay empty.
constexpr int kVideoDecodePassCount = 13;
extern const char* const kVideoDecodePassNames[7];
extern const char* const kVideoDecodeShaderName;

// Builds the pass table and the composite entry (once; a missing shader or pass logs once).
void PrepareVideoDecodePasses();
VideoDecodePass GetVideoDecodePass(int32_t entry);
VideoDecodePass GetVideoCompositePass();
bool IsVideoDecodeShaderAvailable();
// Draws source (texture instance IDs; the second and third as "_SecondTex" and "_ThirdTex")
// into destination with the entry's pass; false, drawing nothing, when the entry is empty.
bool VideoDecodeBlit(int32_t entry, int32_t source, int32_t destination);
bool VideoDecodeBlit(int32_t entry, int32_t source, int32_t second, int32_t destination);
bool VideoDecodeBlit(int32_t entry, int32_t source, int32_t second, int32_t third, int32_t destination);
// At shutdown: the material is destroyed and the table forgotten.
void ReleaseVideoDecodeMaterials();
// The graphics layer's reset: the table is built, then entries 7 and 8 emptied.
void ResetVideoDecodeAuxPasses();

// Stereo layouts of a picture.
enum Video3DLayout : int32_t
{
    kVideo3DNone = 0,
    kVideo3DSideBySide = 1,
    kVideo3DOverUnder = 2,
};
// The texture coordinates and the right eye's offset DrawVideoQuad uses for a layout.
struct VideoQuadUV
{
    float uLo, vLo, uHi, vHi;
    float rightEyeOffset[4];
};
VideoQuadUV ApplyVideo3DLayout(int32_t layout, float uLo, float vLo, float uHi, float vHi);
// One quad of texture (instance ID) through the composite pass in the device's immediate mode.
bool DrawVideoQuad(int32_t texture, int32_t layout, float x0, float y0, float x1, float y1, float z, float uLo, float vLo, float uHi,
                   float vHi, float alpha);

enum VideoAspectRatio : int32_t
{
    kAspectNoScaling = 0,
    kAspectFitVertically = 1,
    kAspectFitHorizontally = 2,
    kAspectFitInside = 3,
    kAspectFitOutside = 4,
    kAspectStretch = 5,
};
// The rectangle (in units where the target spans 0..1) a vw x vh picture covers in a W x H
// target; ox is the horizontal offset of the eye's projection centre (0 for render textures).
struct VideoRect
{
    float x, y, width, height;
};
VideoRect ComputeVideoRect(int32_t aspectRatio, float targetWidth, float targetHeight, float videoWidth, float videoHeight, float ox);

// Where each cube face lies in a picture: a grid and a cell (column, row from the bottom) per face.
struct VideoCubeLayout
{
    int columns, rows;
    int cells[6][2];
};
int ChooseVideoCubeLayout(float widthOverHeight);
const VideoCubeLayout& GetVideoCubeLayout(int layout);

// How a player draws its output texture.
struct VideoDrawSettings
{
    int32_t renderMode = 2; // 0 camera far plane, 1 camera near plane, 2 render texture
    int32_t aspectRatio = kAspectFitHorizontally;
    int32_t layout3D = kVideo3DNone;
    float alpha = 1.0f;     // camera planes only
    uint32_t videoWidth = 0, videoHeight = 0;
    uint32_t pixelAspectNumerator = 1, pixelAspectDenominator = 1;
};
// Draws texture (instance ID) into target (render-texture mode: cleared first, the picture placed
// by the aspect ratio) or into the active target of width x height (camera planes, ox the offset of
// the eye's projection centre). The active render texture and the device matrices come back.
void RenderVideoToTarget(int32_t texture, const VideoDrawSettings& settings, RenderTexture* target, int width, int height, float ox);
// Draws the six faces of a picture laid out as a cube (the layout chosen from its shape) into the
// faces of a cube-map render texture.
void RenderVideoToCubemap(int32_t texture, int textureWidth, int textureHeight, RenderTexture* cube);
} // namespace video
