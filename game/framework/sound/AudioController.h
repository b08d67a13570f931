#pragma once
// AudioController: the handle through which game scripts, state-machine actions and the sound
// manager play a sound. It wraps the one AudioSource of its object: play requests (each numbered
// by a process-wide play id), delayed plays and fades as coroutines of the controller, distance,
// spread and volume rules, and registration with the sound manager's depth-following list.

#include <cstdint>

#include "game/framework/core/InteractiveBehaviour.h"
#include "platform/managed/Coroutine.h"
#include "scripting/engine/Audio.h"

namespace VivovEngine
{
class AudioSource;
class Transform;
} // namespace VivovEngine

namespace GameFramework
{
class AudioController : public InteractiveBehaviour
{
public:
    using Super = InteractiveBehaviour;

    // Fields in declared order.
    bool DestroyAfterPlay = false;
    VivovEngine::AudioSource* source = nullptr;
    float volume = 1.0f;
    bool fresh = true;
    bool loop = false;
    int32_t PlayId = INT32_MIN;

    // The last play id handed out; the first request of a run gets -2147483646.
    static int32_t PlayCounter();
    static void ResetPlayCounter();

    void SetLoop(bool value);
    bool Loop();
    // 1 logarithmic, 2 linear, 0 anything else.
    int32_t Rolloff();
    void SetRolloff(int32_t mode);
    VivovEngine::Transform* Parent();
    // A non-null parent: parented, local position zero. Null: nothing happens.
    void SetParent(VivovEngine::Transform* parent);
    float MinDistance();
    // (0, 500) applied as is; anything else 1.
    void SetMinDistance(float value);
    float Spread();
    // A fraction in (0, 1] times 360 degrees; anything else 0.
    void SetSpread(float fraction);
    float MaxDistance();
    // (0, 500) applied as is; anything else 500.
    void SetMaxDistance(float value);
    bool IsPlaying();
    void SetSpatial(bool value);
    bool Spatial();
    void SetPitch(float value);
    float Pitch();
    void SetFresh(bool value) { fresh = value; }
    // False for good once a read saw the source looping or playing.
    bool Fresh();
    // The cached source, else the object's AudioSource (its play-on-awake turned off), cached.
    VivovEngine::AudioSource* Source();
    float Volume();
    void SetVolume(float value);
    bool IsRegistered();
    void SetRegistered(bool value);
    bool Is2D();
    void SetSpatialBlend(float value);
    void Play() { PlayDelayed(0.0f); }
    void PlayDelayed(float delay);
    // Every coroutine of the controller (delayed plays, fades), then the source.
    void Stop();
    void FadeIn(float duration);
    void FadeOut(float duration);
    // A routine for the caller's own behaviour: play if silent, wait, then FadeOut.
    Managed::ScriptCoroutine PlayThenFadeOut(float wait, float fade);

    void Awake();
    void OnDestroy();

private:
    VivovEngine::AudioSource* RequireSource();
    void DestroyAfterClip();
    Managed::ScriptCoroutine DelayedPlay(float delay);
    Managed::ScriptCoroutine FadeUp(float duration);
    Managed::ScriptCoroutine FadeDown(float duration);
};
} // namespace GameFramework
