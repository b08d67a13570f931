#pragma once
// The run of a carrier machine, as a script on the state of its animator that carries the cargo:
// on entering the state it finds the carrier's socket, the cargo under it and the cargo's part,
// while the state runs it plays the carrier's three sounds by the socket's position and lets the
// cargo part drop what it holds past a threshold, and on leaving the state it plays the effect,
// releases the cargo and sets the cargo's state. With it, the parts the scene gives these roles:
// the carrier's sound set, the cargo, and the particle effect.

#include <cstdint>

#include "game/framework/core/InteractiveBehaviour.h"
#include "scripting/engine/Animator.h"
#include "scripting/engine/MonoBehaviour.h"

namespace GameFramework
{
class AudioController;
class Socket;

// The carrier's three sounds: A while it climbs to the first mark, B up to the second mark, C on
// a slow repeat.
class CarrierSounds : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;
    AudioController* A = nullptr;
    AudioController* B = nullptr;
    AudioController* C = nullptr;
};

// What a carrier carries: an object with a state that the end of the run sets.
class CarrierCargo : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;
    int32_t State = 0;
    int32_t ForcedSets = 0;
    // `force` sets the state even when it is the current one.
    void SetState(int32_t state, bool force);
};

// The play world's particle effect, as far as its callers here need it: something to play.
// Particle systems are not built yet, so playing it only counts.
class ParticleEffect : public InteractiveBehaviour
{
public:
    using Super = InteractiveBehaviour;
    int32_t PlayCount = 0;
    void Play() { ++PlayCount; }
};

class CarrierRunState : public VivovEngine::StateMachineBehaviour
{
public:
    using Super = VivovEngine::StateMachineBehaviour;

    Socket* CarrierSocket = nullptr;
    ParticleEffect* Particles = nullptr;
    CarrierCargo* Cargo = nullptr;
    VivovEngine::Transform* CargoPart = nullptr;
    float Threshold = 3.926059f;
    CarrierSounds* Sounds = nullptr;
    bool PassedFirstMark = false;
    float NextA = 0.7f;
    float IntervalA = 0.9f;
    float NextB = 3.0f;
    float IntervalB = 0.65f;
    float NextC = 0.0f;
    float IntervalC = 6.0f;

    // The cargo's child that holds the part's socket.
    static constexpr const char* kCargoPartName = "CargoPart";
    static constexpr double kFirstMark = 3.113;
    static constexpr double kSecondMark = 7.78;

    void OnStateEnter(VivovEngine::Animator* animator, VivovEngine::AnimatorStateInfo info, int32_t layer);
    void OnStateUpdate(VivovEngine::Animator* animator, VivovEngine::AnimatorStateInfo info, int32_t layer);
    void OnStateExit(VivovEngine::Animator* animator, VivovEngine::AnimatorStateInfo info, int32_t layer);

private:
    // The cargo marks with a MarkerBehaviour below it that its part drops its load.
    bool CargoDropsLoad();
    Socket* PartSocket();
};
} // namespace GameFramework
