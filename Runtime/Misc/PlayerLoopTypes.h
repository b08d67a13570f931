#pragma once
// The script class of every native system of the player loop, in the order the systems run. The
// builder of the default player loop gives each of its entries the class of its system, so that
// scripts can read and replace the loop. Classes live in the core scripting assembly, namespace
// "VivovEngine.Experimental.PlayerLoop", each nested in its phase's class ("EarlyUpdate/ClearLines").

#include <cstdint>

typedef void* ScriptingClassPtr;

inline constexpr int kPlayerLoopSystemCount = 112;
inline constexpr int kPlayerLoopPhaseCount = 7;

// One script class handle per native system, null where the class is absent.
struct PlayerLoopSystemTypes
{
    ScriptingClassPtr types[kPlayerLoopSystemCount] = {};
};

struct PlayerLoopPhaseInfo
{
    const char* name;      // "Initialization", ...
    int32_t firstPosition; // position of its first system in the table
    int32_t systemCount;
};

// Writes the 112 handles in run order, each asked once of the core scripting class cache.
void FillPlayerLoopSystemTypes(PlayerLoopSystemTypes& table);

// The seven phases in run order (5, 32, 12, 9, 4, 10 and 40 systems); other indices give phase 0.
const PlayerLoopPhaseInfo& GetPlayerLoopPhase(int phase);
// "<phase>/<system>" of a position 0-111; "" outside.
const char* GetPlayerLoopSystemClassName(int position);

// The core scripting class cache: a class of the core assembly by namespace and (nested) name, or
// null. Installed by the scripting layer; without it every handle is null.
inline constexpr const char* kCoreScriptingAssembly = "VivovEngine.CoreModule.dll";
inline constexpr const char* kPlayerLoopNamespace = "VivovEngine.Experimental.PlayerLoop";
typedef ScriptingClassPtr (*CoreScriptingClassLookup)(const char* assembly, const char* nameSpace, const char* className);
void SetCoreScriptingClassLookup(CoreScriptingClassLookup lookup);
