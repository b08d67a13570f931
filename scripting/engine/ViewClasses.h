#pragma once
// Start-up of the device and view part of the engine API: input, screen and displays, the
// on-screen keyboard, preferences, textures, cameras, renderers, sprites, rect transforms, lights
// and GUI elements, mouse-event dispatch and the small lookup types.

namespace Managed
{
class Image;
}

namespace VivovEngine
{
// The script classes, registered in the core module after the engine-object classes.
void RegisterViewClasses(Managed::Image* image);
} // namespace VivovEngine
