#pragma once
// RegisteredObject: the component that gives a play-world object its 32-bit registry id. Only
// the fields are here; entering the object registry arrives with the registry itself.

#include <cstdint>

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

    void AddFlags(uint8_t bits) { Flags = static_cast<uint8_t>(Flags | bits); }
    bool HasFlags(uint8_t bits) const { return (Flags & bits) == bits; }
};
} // namespace GameFramework
