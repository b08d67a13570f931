#pragma once
// The player's graphics host: the OpenGL ES device draws on an EGL context without a window (the
// back buffer is a framebuffer object of the screen's pixel size), and the frames asked for are
// saved as PNG files when they are presented. Without an EGL display the player draws on the null
// device and says so.

#include <string>
#include <utility>
#include <vector>

// Before start-up: the back buffer's size and the snapshots (presented frame from 1, file).
void ConfigurePlayerGraphicsHost(int width, int height, const std::vector<std::pair<int, std::string>>& snapshots);
// Installs the host's GL hooks and the device factories of OpenGL ES 2 and 3.
void RegisterPlayerGraphicsHost();

struct RenderSurfaceBase;
// The main display surface's engine colour and depth surfaces (null before they exist).
RenderSurfaceBase* VivovMainSurfaceColorBuffer();
RenderSurfaceBase* VivovMainSurfaceDepthBuffer();
// Binds the main surface's colour and depth surfaces as the engine's render target (each frame,
// before the engine step).
void VivovBindMainSurfaceTarget();
