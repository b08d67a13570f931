// vivov-player: the player executable.
#include "Classes/ProgramEntry.h"

#if VIVOV_PLAYER_WITH_ENGINE
#include "Classes/engine/EnginePlayerEntryPoints.h"
#include "data/scripts/SampleScripts.h"
#endif

int main(int argc, char** argv)
{
#if VIVOV_PLAYER_WITH_ENGINE
    return ProgramEntry(argc, argv, MakeEnginePlayerEntryPoints(&VivovSample::RegisterSampleScripts));
#else
    return ProgramEntry(argc, argv, MakeStandInPlayerEntryPoints());
#endif
}
