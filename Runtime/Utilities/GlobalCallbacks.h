#pragma once
// The process-wide record of the engine's shared callback arrays. Each array stands for one engine
// event: the subsystem that raises the event invokes it, interested subsystems register into it.
// Arrays whose events belong to later subsystems are added here by those subsystems, with the
// argument list their event passes.

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/CallbackArray.h"

struct GlobalCallbacks
{
    // Every printed log record with its forward flag set: (record, log type, on the main thread).
    CallbackArray<const LogEntryData&, LogType, bool> logMessage;

    // Player milestones, all without arguments.
    CallbackArray<> afterEngineStartNoGraphics;
    CallbackArray<> afterEngineStartGraphics;
    CallbackArray<> beforeFirstLevelLoad;
    CallbackArray<> afterPlayerQuit;
    CallbackArray<> levelObjectsDestroyed;
    CallbackArray<> preloadThreadTick;
    CallbackArray<> lowMemory;
    CallbackArray<> initializedEngineGraphics;
    CallbackArray<> exitPlayMode;
    CallbackArray<> levelLoadCleanup;
    CallbackArray<> destroyAllObjectsBegin;
    CallbackArray<> destroyAllObjectsMiddle;
    CallbackArray<> destroyAllObjectsEnd;

    // (pending operations remain) while loading; (paused) when the pause state changes.
    CallbackArray<bool> loadingActivity;
    CallbackArray<bool> pauseChanged;
    // (device event type) from the graphics device.
    CallbackArray<int> graphicsDeviceEvent;
};

// The record, built on first use and kept for the life of the process.
GlobalCallbacks& GetGlobalCallbacks();
