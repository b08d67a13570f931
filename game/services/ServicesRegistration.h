#pragma once
// Start-up of the game services: their script classes registered in the game's script assembly
// ("VivovGame.dll"), after the engine API's classes.

namespace GameServices
{
// Registers the classes once; later calls do nothing.
void RegisterServicesClasses();
} // namespace GameServices
