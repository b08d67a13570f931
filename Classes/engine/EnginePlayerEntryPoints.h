#pragma once
// The host's entry points bound to the engine's player (start-up, loop, application events).

#include "Classes/HostInterface.h"

// registerGameScripts (may be null) registers the game's script classes at start-up, after the
// engine API's classes and before the script runtime starts.
PlayerEntryPoints MakeEnginePlayerEntryPoints(void (*registerGameScripts)() = nullptr);
