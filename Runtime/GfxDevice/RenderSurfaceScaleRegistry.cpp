#include "Runtime/GfxDevice/RenderSurfaceScaleRegistry.h"

#include <cmath>

#include "Runtime/GfxDevice/GfxDevice.h"

RenderSurfaceScaleRegistry::RenderSurfaceScaleRegistry()
{
    ScaleSnapshot& snapshot = m_Snapshots[m_NextSnapshot];
    m_NextSnapshot = (m_NextSnapshot + 1) % 3;
    snapshot = {m_WidthScale, m_HeightScale, 0};
    if (GfxDevice* device = GetGfxDevicePtr())
    {
        RenderScaleSettings settings;
        settings.widthScale = snapshot.widthScale;
        settings.heightScale = snapshot.heightScale;
        settings.quality = snapshot.quality;
        device->SetRenderScaleSettings(settings);
    }
}

void RenderSurfaceScaleRegistry::RegisterSurface(GfxDevice& device, RenderSurfaceBase* surface)
{
    m_Surfaces.insert(surface);
    if (m_WidthScale != 1.0f || m_HeightScale != 1.0f)
        device.SetRenderSurfaceScale(surface, m_WidthScale, m_HeightScale);
}

bool RenderSurfaceScaleRegistry::UnregisterSurface(GfxDevice& device, RenderSurfaceBase* surface, bool reset)
{
    if (reset && (m_WidthScale != 1.0f || m_HeightScale != 1.0f))
        device.SetRenderSurfaceScale(surface, 1.0f, 1.0f);
    return m_Surfaces.erase(surface) != 0;
}

int RenderSurfaceScaleRegistry::ScaleWidth(int width) const
{
    return static_cast<int>(std::ceil(static_cast<float>(width) * m_WidthScale));
}

int RenderSurfaceScaleRegistry::ScaleHeight(int height) const
{
    return static_cast<int>(std::ceil(static_cast<float>(height) * m_HeightScale));
}

RenderSurfaceScaleRegistry& GetRenderSurfaceScaleRegistry()
{
    static RenderSurfaceScaleRegistry* registry = new RenderSurfaceScaleRegistry();
    return *registry;
}

bool IsScalableRenderSurface(bool isColor, uint32_t flags)
{
    if ((flags & kSurfaceDynamicallyScalable) == 0 || (flags & kSurfacePlatformFailed) != 0)
        return false;
    return isColor || (flags & kSurfaceNoDepthScaling) == 0;
}
