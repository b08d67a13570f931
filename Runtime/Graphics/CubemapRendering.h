#pragma once
// A camera rendered into the faces of a cube render texture, and cube-to-cube copies of every
// face and mip.

class Camera;
class RenderTexture;

// Renders the faces in the mask (bit i: face i, +X -X +Y -Y +Z -Z) from the camera's position
// with a 90 degree view; the camera's own settings are put back. False (logged) for a texture
// that is not a cube render texture or when no temporary texture is available.
bool RenderToCubemap(Camera& camera, RenderTexture* texture, int faceMask);
// Copies every face of the mips both have; false when either is not a cube or a copy failed.
bool CopyCubemapMips(RenderTexture* source, RenderTexture* destination);
