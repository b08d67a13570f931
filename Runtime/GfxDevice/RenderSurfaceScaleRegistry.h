#pragma once
// The global scale pair of dynamically scalable render surfaces and the set of those surfaces.
// Nothing changes the factors in this program, so they stay (1, 1); the registry still records
// every scalable surface so that a change would reach all of them through the device.

#include <cstdint>
#include <set>

struct RenderSurfaceBase;
class GfxDevice;

class RenderSurfaceScaleRegistry
{
public:
    // Hands the first scale snapshot to the current device (when one exists).
    RenderSurfaceScaleRegistry();

    // The device is told the scale when it is not exactly (1, 1).
    void RegisterSurface(GfxDevice& device, RenderSurfaceBase* surface);
    // reset: put the surface back to (1, 1) first when the scale is not (1, 1). False when the
    // surface was not registered.
    bool UnregisterSurface(GfxDevice& device, RenderSurfaceBase* surface, bool reset);
    bool IsRegistered(RenderSurfaceBase* surface) const { return m_Surfaces.count(surface) != 0; }
    float GetWidthScale() const { return m_WidthScale; }
    float GetHeightScale() const { return m_HeightScale; }
    // ceil(size x factor).
    int ScaleWidth(int width) const;
    int ScaleHeight(int height) const;

    struct ScaleSnapshot
    {
        float widthScale;
        float heightScale;
        int32_t quality;
    };

private:
    float m_WidthScale = 1.0f;
    float m_HeightScale = 1.0f;
    std::set<RenderSurfaceBase*> m_Surfaces;
    ScaleSnapshot m_Snapshots[3] = {};
    int m_NextSnapshot = 0;
};

RenderSurfaceScaleRegistry& GetRenderSurfaceScaleRegistry();
// Whether a surface with these flags is registered (colour: 0x100 without 0x40; depth: also
// without 0x1000).
bool IsScalableRenderSurface(bool isColor, uint32_t flags);
