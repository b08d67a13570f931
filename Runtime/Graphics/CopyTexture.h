#pragma once
// Texture copies on the graphics device (whole textures, one element with its mips, one element and
// mip, or a rectangle), keeping the readable CPU copies of both textures in step, and conversion
// into a texture of another format through a temporary render texture. Every problem is one error
// (with the texture's instance ID) and a false result; nothing is copied then.

class Texture;

bool CopyTexture(Texture* source, Texture* destination);
bool CopyTexture(Texture* source, int sourceElement, Texture* destination, int destinationElement);
bool CopyTexture(Texture* source, int sourceElement, int sourceMip, Texture* destination, int destinationElement, int destinationMip);
bool CopyTexture(Texture* source, int sourceElement, int sourceMip, int srcX, int srcY, int srcWidth, int srcHeight, Texture* destination,
                 int destinationElement, int destinationMip, int dstX, int dstY);
bool ConvertTexture(Texture* source, int sourceElement, Texture* destination, int destinationElement);

class RenderTexture;
// The engine blit ConvertTexture draws with (installed by the render loops' blit code): draws the
// source into the temporary render texture with the default blit material; face -2 for a 2D
// source, -1 for all six faces of a cube into the same faces, else that face of a cube.
typedef void (*ConvertTextureBlitFunc)(Texture* source, RenderTexture* destination, int face);
void SetConvertTextureBlit(ConvertTextureBlitFunc blit);
ConvertTextureBlitFunc GetConvertTextureBlit();
