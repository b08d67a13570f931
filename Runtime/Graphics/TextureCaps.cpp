#include "Runtime/Graphics/TextureCaps.h"

#include "Runtime/GfxDevice/GfxDevice.h"

bool HasNPOTSupport(bool hasMipMaps)
{
    const int level = GetGraphicsCaps().npotSupport;
    return hasMipMaps ? level == 2 : level > 0;
}
