#pragma once
// PersistentId: the game component whose Id names a scene object across saves (0 means none), and
// the map from id to component built from the active scene. Saved references to scene objects
// that a save does not contain find their object again through it after a load.

#include <cstdint>
#include <unordered_map>

#include "scripting/engine/MonoBehaviour.h"

namespace VivovGame
{
class PersistentId : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;
    int32_t Id = 0;
};

// Id to component, from every PersistentId under the root objects of the active scene (inactive
// ones included); id 0 is skipped and, for a repeated id, the first component found is kept. The
// map does not keep its components alive: build it right before use.
using PersistentIdMap = std::unordered_map<int32_t, PersistentId*>;
PersistentIdMap BuildPersistentIdMap();

// Registers the class with the script runtime (assembly "VivovGame.Interaction.dll"). Call once at
// start-up with the game's script classes.
void RegisterPersistentIdClass();
} // namespace VivovGame
