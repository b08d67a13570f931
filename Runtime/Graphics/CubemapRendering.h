#pragma once
// A camera rendering the six faces of a cube map from its position, cube-to-cube copies, and the
// cube-map passes of the reflection probes: blending two cube maps, and the specular convolution
// that fills a cube map's mips by blurring each mip from the one above.

class Camera;
class RenderTexture;
class Texture;

// Renders the faces of the mask (bit f: face f, +X -X +Y -Y +Z -Z) from the camera's position with
// a 90 degree view into a cube render texture or a readable cube map texture; the camera's own
// settings are put back. A supersampling factor of 2 or more renders larger faces and scales them
// down. Answers success (errors are logged with the camera's name).
bool RenderToCubemap(Camera& camera, Texture* target, int faceMask, int supersampling = 1);
// Copies every face of the mips both have; false when either is not a cube or a copy failed.
bool CopyCubemapMips(RenderTexture* source, RenderTexture* destination);
// destination = lerp(a, b, t) for every mip and face; false without the blend shader.
bool BlendCubemaps(Texture* a, Texture* b, RenderTexture* destination, float t);
// Blurs mips firstMip..lastMip (a negative last mip: down to the 1-texel mip) of the pair
// source/destination, ping-ponging by mip parity, for the masked faces; with finish, the specular
// pre-filter fills the source's chain. -1 when a texture or a shader is missing; otherwise 1 when
// the last mip was written and bit 5 of the mask asks, else 0.
int ConvolveCubemap(RenderTexture* source, RenderTexture* destination, int skipCopyFlags, int faceMask, int firstMip, int lastMip, bool finish);
// Forgets the cached cube-map materials (shutdown).
void CleanupCubemapMaterials();
