// vivov-player: the player executable.
#include "Classes/ProgramEntry.h"

#if VIVOV_PLAYER_WITH_ENGINE
#include "Classes/engine/EnginePlayerEntryPoints.h"
#include "SavedValueTypes.h"
#include "data/scripts/SampleScripts.h"
#include "game/framework/FrameworkRegistration.h"
#include "game/framework/save/SaveGameManager.h"
#include "game/interaction/InteractionRegistration.h"
#include "game/periphery/PeripheryRegistration.h"
#include "game/serializer/engine/EngineRecords.h"
#include "game/serializer/objects/ObjectSerializers.h"
#include "game/serializer/objects/SaveAnnotations.h"
#include "game/serializer/objects/SaveTypeRegistry.h"
#include "game/services/ServicesRegistration.h"
#include "statemachine/actions/StateMachineRecords.h"
#include "statemachine/runtime/StateKitFSM.h"

namespace
{
// The save format's tables: object serializers, engine records, saved value types. The registry
// is built from them once the engine's classes are all registered (before the first scene).
void RegisterSaveTypes()
{
    RegisterObjectSerializers();
    RegisterEngineRecordSerializers();
    SaveTypeTable::RegisterSavedValueTypes();
    RegisterStateMachineSaveTypes();
}

// The game's script classes: the state-machine runtime's, the game services', the game
// framework's, then the sample app's; then the save types, which name script classes.
void RegisterGameScripts()
{
    StateKit::RegisterStateMachineClasses();
    GameServices::RegisterServicesClasses();
    GameFramework::RegisterFrameworkClasses();
    GameFramework::RegisterInteractionClasses();
    GamePeriphery::RegisterPeripheryClasses();
    // The save manager: its classes, its record and the app manager's save driver.
    GameFramework::RegisterSaveManager();
    VivovSample::RegisterSampleScripts();
    VivovGame::RegisterSaveAnnotationClasses();
    RegisterSaveTypes();
}
} // namespace
#endif

int main(int argc, char** argv)
{
#if VIVOV_PLAYER_WITH_ENGINE
    PlayerEntryPoints entry = MakeEnginePlayerEntryPoints(&RegisterGameScripts);
    entry.playerLoadFirstLevel = [load = entry.playerLoadFirstLevel] {
        SaveTypeRegistry::EnsureBuilt(true);
        return load();
    };
    return ProgramEntry(argc, argv, entry);
#else
    return ProgramEntry(argc, argv, MakeStandInPlayerEntryPoints());
#endif
}
