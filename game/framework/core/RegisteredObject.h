#pragma once
// RegisteredObject: the component that gives a play-world object its 32-bit registry id and enters
// it in the object registry; the id map the load and the app manager's start-up build from it;
// and IdRecord, the plain id record that the id-keyed references derive from.

#include <cstdint>

#include "game/framework/core/IntKeyMap.h"
#include "scripting/engine/MonoBehaviour.h"

namespace GameFramework
{
class RegisteredObject : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;
    // Several objects may share one id; 0 means none.
    int32_t Id = 0;
    // Bit 1: flags computed; bit 2: the object carries a saved identity.
    uint8_t Flags = 0;
    bool IsRegistered = false;

    static constexpr uint8_t kFlagsComputed = 1;
    static constexpr uint8_t kCarriesSavedObject = 2;
    // The capacity the id map starts with.
    static constexpr int32_t kIdMapCapacity = 512;

    void AddFlags(uint8_t bits) { Flags = static_cast<uint8_t>(Flags | bits); }
    bool HasFlags(uint8_t bits) const { return (Flags & bits) == bits; }

    // Enters the object in the registry once; nothing without a registry.
    void Register();
    // Fills Flags on the first call only.
    void ComputeFlags();
    // The engine's destroy message: leaves the registry when entered.
    void OnDestroy();

    // Id to object over the active scene's roots in engine order, inactive objects included; id 0
    // is skipped and the first object found keeps an id. Keep the map on the stack or in a managed
    // object while it is used (its values are collected references).
    // No valid active scene gives an empty map.
    static IntKeyMap<RegisteredObject> BuildIdMap();
    // The same walk over the given root objects.
    static IntKeyMap<RegisteredObject> BuildIdMap(Managed::ArrayOf<VivovEngine::GameObject*> roots);
};

// The framework's plain identifier record.
class IdRecord : public Managed::ManagedObject
{
public:
    int32_t Id = 0;
    // Id as decimal text.
    Managed::String* ToString() override;
};
} // namespace GameFramework
