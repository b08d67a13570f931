// vivov-player: the player executable.
#include "Classes/ProgramEntry.h"

#if VIVOV_PLAYER_WITH_ENGINE
#include "Classes/engine/EnginePlayerEntryPoints.h"
#endif

int main(int argc, char** argv)
{
#if VIVOV_PLAYER_WITH_ENGINE
    return ProgramEntry(argc, argv, MakeEnginePlayerEntryPoints());
#else
    return ProgramEntry(argc, argv, MakeStandInPlayerEntryPoints());
#endif
}
