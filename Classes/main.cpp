// vivov-player: the player executable.
#include "Classes/ProgramEntry.h"

int main(int argc, char** argv)
{
    return ProgramEntry(argc, argv, MakeStandInPlayerEntryPoints());
}
