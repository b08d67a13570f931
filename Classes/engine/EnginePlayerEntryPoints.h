#pragma once
// The host's entry points bound to the engine's player (start-up, loop, application events).

#include "Classes/HostInterface.h"

PlayerEntryPoints MakeEnginePlayerEntryPoints();
