#pragma once
// Start-up of the engine-object part of the engine API: game objects, components, behaviours,
// transforms, coroutines, events, application and scene management, the synchronization
// context, curves and the attribute questions. Called by RegisterEngineApiClasses and
// RegisterEngineApiInternalCalls.

namespace Managed
{
class Image;
}

namespace VivovEngine
{
// The script classes, registered in the core module after VivovEngine.Object.
void RegisterEngineObjectClasses(Managed::Image* image);
// The engine-side bodies this part provides where the engine module behind them exists.
void RegisterEngineObjectInternalCalls();
} // namespace VivovEngine
