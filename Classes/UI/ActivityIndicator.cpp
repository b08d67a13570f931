#include "Classes/UI/ActivityIndicator.h"

#include "Classes/VivovView.h"

namespace
{
LoadingIndicatorState g_Indicator;
}

void ShowLoadingIndicator(const VivovView* parent, int style, float screenScale)
{
    if (style < 0 || g_Indicator.exists)
        return;
    g_Indicator = LoadingIndicatorState();
    g_Indicator.exists = true;
    g_Indicator.style = style;
    g_Indicator.contentScaleFactor = screenScale;
    g_Indicator.parent = parent;
    g_Indicator.animating = true;
    LayoutLoadingIndicator();
}

void HideLoadingIndicator()
{
    g_Indicator = LoadingIndicatorState();
}

void LayoutLoadingIndicator()
{
    if (!g_Indicator.exists || !g_Indicator.parent)
        return;
    g_Indicator.centerX = g_Indicator.parent->boundsWidth() / 2.0f;
    g_Indicator.centerY = g_Indicator.parent->boundsHeight() / 2.0f;
}

const LoadingIndicatorState& LoadingIndicator()
{
    return g_Indicator;
}
