// vivov: own unit
#include "game/framework/interaction/CarrierRunState.h"

#include "game/framework/core/NeighbourServices.h"
#include "game/framework/interaction/SmallPlaceBehaviours.h"
#include "game/framework/interaction/Socket.h"
#include "game/framework/sound/AudioController.h"
#include "platform/managed/Exceptions.h"
#include "scripting/engine/Application.h"
#include "Modules/Physics2D/scripting/Physics2DScript.h"
#include "scripting/engine/Transform.h"

namespace GameFramework
{
void CarrierCargo::SetState(int32_t state, bool force)
{
    if (state == State && !force)
        return;
    State = state;
    if (force)
        ++ForcedSets;
}

bool CarrierRunState::CargoDropsLoad()
{
    return Managed::CheckNotNull(Cargo)->GetComponentInChildren<MarkerBehaviour>() != nullptr;
}

Socket* CarrierRunState::PartSocket()
{
    return Managed::CheckNotNull(CargoPart)->GetComponent<Socket>();
}

void CarrierRunState::OnStateEnter(VivovEngine::Animator* animator, VivovEngine::AnimatorStateInfo, int32_t)
{
    NextC = VivovEngine::Time::time() + 3.5f;
    PassedFirstMark = false;
    Managed::CheckNotNull(animator);
    Sounds = animator->GetComponent<CarrierSounds>();
    CarrierSocket = animator->GetComponentInChildren<Socket>();
    Particles = animator->GetComponentInChildren<ParticleEffect>();
    Cargo = Managed::CheckNotNull(CarrierSocket)->GetComponentInChildren<CarrierCargo>();
    CargoPart = Managed::CheckNotNull(Cargo)->transform()->Find(Managed::String::New(kCargoPartName));
    // Nothing goes into the part while the carrier moves.
    Managed::CheckNotNull(PartSocket())->set_enabled(false);
}

void CarrierRunState::OnStateUpdate(VivovEngine::Animator*, VivovEngine::AnimatorStateInfo, int32_t)
{
    const float now = VivovEngine::Time::time();
    const double x = Managed::CheckNotNull(CarrierSocket)->transform()->localPosition().x;
    if (x > Threshold && CargoDropsLoad())
        Managed::CheckNotNull(PartSocket())->ReleaseAll();
    CarrierSounds* sounds = Managed::CheckNotNull(Sounds);
    if (x < kFirstMark)
    {
        if (now > NextA)
        {
            Managed::CheckNotNull(sounds->A)->PlayDelayed(0.0f);
            NextA = now + IntervalA;
        }
    }
    else
    {
        PassedFirstMark = true;
        Managed::CheckNotNull(sounds->A)->Stop();
    }
    if (x < kSecondMark && PassedFirstMark)
    {
        if (now > NextB)
        {
            Managed::CheckNotNull(sounds->B)->PlayDelayed(0.0f);
            NextB = now + IntervalB;
        }
    }
    else
        Managed::CheckNotNull(sounds->B)->Stop();
    if (now > NextC)
    {
        NextC = now + IntervalC;
        Managed::CheckNotNull(sounds->C)->PlayDelayed(0.0f);
    }
}

void CarrierRunState::OnStateExit(VivovEngine::Animator*, VivovEngine::AnimatorStateInfo, int32_t)
{
    Managed::CheckNotNull(PartSocket())->set_enabled(true);
    Managed::CheckNotNull(Particles)->Play();
    if (CargoDropsLoad())
    {
        VivovEngine::Collider2D* collider = nullptr;
        if (Neighbours().physicsMainColliderUnder != nullptr)
            collider = Neighbours().physicsMainColliderUnder(CarrierSocket);
        Managed::CheckNotNull(collider)->set_enabled(true);
    }
    Managed::CheckNotNull(CarrierSocket)->ReleaseAll();
    Cargo->SetState(1, true);
    Managed::CheckNotNull(Managed::CheckNotNull(Sounds)->C)->Stop();
}
} // namespace GameFramework
