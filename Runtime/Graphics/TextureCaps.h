#pragma once
// Texture questions answered from the device capabilities.

// Whether textures whose size is not a power of two are allowed (with mip maps only at full
// non-power-of-two support).
bool HasNPOTSupport(bool hasMipMaps);
