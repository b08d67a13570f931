// vivov-player: the player executable.
#include "Classes/ProgramEntry.h"

#if VIVOV_PLAYER_WITH_ENGINE
#include "Classes/engine/EnginePlayerEntryPoints.h"
#include "data/scripts/SampleScripts.h"
#include "game/framework/FrameworkRegistration.h"
#include "statemachine/runtime/StateKitFSM.h"

namespace
{
// The game's script classes: the state-machine runtime's, the game framework's, then the sample
// app's.
void RegisterGameScripts()
{
    StateKit::RegisterStateMachineClasses();
    GameFramework::RegisterFrameworkClasses();
    VivovSample::RegisterSampleScripts();
}
} // namespace
#endif

int main(int argc, char** argv)
{
#if VIVOV_PLAYER_WITH_ENGINE
    return ProgramEntry(argc, argv, MakeEnginePlayerEntryPoints(&RegisterGameScripts));
#else
    return ProgramEntry(argc, argv, MakeStandInPlayerEntryPoints());
#endif
}
