#pragma once
// The start-up splash sequence of the player settings: a background colour or image, the
// configured logos one after another and the engine's own logo, faded in and out on the real-time
// clock, then a short fade of the whole splash. Draw is the per-frame entry while the splash is up.

#include <cstdint>

#include "Runtime/Math/Color.h"

class Sprite;
class Texture2D;
class SplashScreenSettings;

namespace SplashScreen
{
enum State : int32_t
{
    kNotStarted = 0,
    kShowingLogos = 1,
    kFadingOut = 2,
    kFinished = 3,
};

struct Rect
{
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
};

void Begin(bool rendering);
void Update();
// State beyond showing logos.
bool IsFinished();
// Finished (after an update), or never to be shown.
bool IsDone();
void SetPaused(bool paused);
void Unload();
// Per frame while the splash is up: one frame, or the release of everything once it is done.
void Draw();
void DrawSplashFrame(bool clearBackground);

int32_t GetState();
void AddStateCallback(void (*callback)(int32_t state));
void RemoveStateCallback(void (*callback)(int32_t state));
// Back to "not started" with nothing loaded (engine shutdown and tests).
void Reset();
// The settings read (null: the player settings' splash group).
void SetSettingsSource(const SplashScreenSettings* (*source)());

// ---- helpers ----
// The portrait image on a screen taller than wide when one is set, else the landscape one.
Texture2D* ChooseBackgroundImage(const SplashScreenSettings& settings, float screenWidth, float screenHeight, float& aspect, Rect& uvs);
// The texture rectangle keeping the image aspect inside the screen, about the rectangle's centre.
Rect FitBackgroundRect(const Rect& uvs, float aspect, float screenWidth, float screenHeight);
ColorRGBAf BackgroundColor(const SplashScreenSettings& settings, bool hasImage);
// Fade of a logo at time t between start and end (0 to 1).
float LogoAlpha(double t, double start, double end);
// The logo's rectangle inside `target`: narrowed to `aspect`, scaled, centred or at the bottom.
Rect PlaceLogo(float aspect, float scale, const Rect& target, bool lower, float zoomFactor);
ColorRGBAf LogoColor(int32_t index);
} // namespace SplashScreen
