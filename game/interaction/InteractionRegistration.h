#pragma once
// Start-up of the interaction and navigation layer: its script classes registered in the game's
// script assembly ("VivovGame.dll"), after the game framework's classes.

namespace GameFramework
{
// Registers the classes once; later calls do nothing.
void RegisterInteractionClasses();
} // namespace GameFramework
