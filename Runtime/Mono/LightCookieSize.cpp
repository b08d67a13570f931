#include "Runtime/Mono/LightCookieSize.h"

void SetLightCookieSize(LightCookieSizeTarget& light, float size)
{
    light.UnshareLightData();
    light.StoreCookieSize(size);
    light.CheckConsistency();
    light.NotifyLightChanged();
    light.RefreshDerivedState();
}

float ClampCookieSize(float size)
{
    return size < 0.0f ? 0.0f : size;
}
