#pragma once
// The loading indicator shown over the launch screen until the game is shown. The program keeps at
// most one. This host draws nothing: it keeps the indicator's state (style, parent, scale, centre,
// animating) for whatever draws the launch screen.

class VivovView;

struct LoadingIndicatorState
{
    bool exists = false;
    bool animating = false;
    int style = -1;
    const VivovView* parent = nullptr;
    float contentScaleFactor = 1.0f;
    float centerX = 0.0f, centerY = 0.0f; // the parent's bounds centre, points
};

// Only for a style that is not negative, and only when no indicator exists.
void ShowLoadingIndicator(const VivovView* parent, int style, float screenScale);
void HideLoadingIndicator();
// Centres the indicator on its parent's current bounds.
void LayoutLoadingIndicator();
const LoadingIndicatorState& LoadingIndicator();
