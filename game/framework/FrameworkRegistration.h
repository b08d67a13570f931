#pragma once
// Start-up of the game framework core: its script classes registered in the game's script
// assembly ("VivovGame.dll"), after the engine API's classes.

namespace GameFramework
{
// Registers the classes once; later calls do nothing.
void RegisterFrameworkClasses();
} // namespace GameFramework
