#include "game/framework/sound/AudioController.h"

#include <cmath>

#include "game/framework/sound/BRSoundManager.h"
#include "scripting/engine/Application.h"
#include "scripting/engine/Audio.h"

using VivovEngine::AudioSource;
using VivovEngine::Object;

namespace GameFramework
{
namespace
{
// Wrapping 32-bit counter: the first request of a run makes it -2147483646.
uint32_t g_PlayCounter = 0x80000001u;

int32_t NextPlayId()
{
    ++g_PlayCounter;
    return static_cast<int32_t>(g_PlayCounter);
}

float Clamp01(float v) { return v > 1.0f ? 1.0f : (v < 0.0f ? 0.0f : v); }
} // namespace

int32_t AudioController::PlayCounter() { return static_cast<int32_t>(g_PlayCounter); }
void AudioController::ResetPlayCounter() { g_PlayCounter = 0x80000001u; }

AudioSource* AudioController::Source()
{
    if (!Object::op_Implicit(source))
    {
        AudioSource* found = GetComponent<AudioSource>();
        source = Object::op_Implicit(found) ? found : nullptr;
        if (source != nullptr)
            source->set_playOnAwake(false);
    }
    return source;
}

AudioSource* AudioController::RequireSource()
{
    AudioSource* s = Source();
    if (s == nullptr)
        Managed::RaiseNullReference();
    return s;
}

void AudioController::SetLoop(bool value)
{
    if (AudioSource* s = Source())
    {
        loop = value;
        s->set_loop(value);
    }
}
bool AudioController::Loop() { return RequireSource()->loop(); }

int32_t AudioController::Rolloff()
{
    switch (RequireSource()->rolloffMode())
    {
        case VivovEngine::AudioRolloffMode::Logarithmic: return 1;
        case VivovEngine::AudioRolloffMode::Linear: return 2;
        default: return 0;
    }
}

void AudioController::SetRolloff(int32_t mode)
{
    AudioSource* s = RequireSource();
    s->set_rolloffMode(mode == 1 ? VivovEngine::AudioRolloffMode::Logarithmic
                                 : (mode == 2 ? VivovEngine::AudioRolloffMode::Linear : VivovEngine::AudioRolloffMode::Custom));
}

VivovEngine::Transform* AudioController::Parent() { return transform()->parent(); }

void AudioController::SetParent(VivovEngine::Transform* parent)
{
    if (parent == nullptr)
        return;
    transform()->set_parent(parent);
    transform()->set_localPosition(VivovEngine::Vector3::zero());
}

float AudioController::MinDistance()
{
    AudioSource* s = Source();
    return s != nullptr ? s->minDistance() : 0.0f;
}
void AudioController::SetMinDistance(float value)
{
    if (AudioSource* s = Source())
        s->set_minDistance(value > 0.0f && value < 500.0f ? value : 1.0f);
}
float AudioController::Spread()
{
    AudioSource* s = Source();
    return s != nullptr ? s->spread() : 0.0f;
}
void AudioController::SetSpread(float fraction)
{
    if (AudioSource* s = Source())
        s->set_spread(fraction > 0.0f && fraction <= 1.0f ? fraction * 360.0f : 0.0f);
}
float AudioController::MaxDistance()
{
    AudioSource* s = Source();
    return s != nullptr ? s->maxDistance() : 0.0f;
}
void AudioController::SetMaxDistance(float value)
{
    if (AudioSource* s = Source())
        s->set_maxDistance(value > 0.0f && value < 500.0f ? value : 500.0f);
}
bool AudioController::IsPlaying()
{
    AudioSource* s = Source();
    return s != nullptr && s->isPlaying();
}
void AudioController::SetSpatial(bool value)
{
    if (AudioSource* s = Source())
        s->set_spatialBlend(value ? 1.0f : 0.0f);
}
bool AudioController::Spatial()
{
    AudioSource* s = Source();
    return s != nullptr && s->spatialBlend() > 0.0f;
}
void AudioController::SetPitch(float value)
{
    if (AudioSource* s = Source())
        s->set_pitch(value);
}
float AudioController::Pitch()
{
    AudioSource* s = Source();
    return s != nullptr ? s->pitch() : 0.0f;
}

bool AudioController::Fresh()
{
    AudioSource* s = RequireSource();
    if (s->loop() || s->isPlaying())
    {
        fresh = false;
        return false;
    }
    return fresh;
}

float AudioController::Volume() { return Clamp01(volume); }

void AudioController::SetVolume(float value)
{
    AudioSource* s = RequireSource();
    volume = Clamp01(value);
    s->set_volume(volume);
}

bool AudioController::IsRegistered()
{
    BRSoundManager* manager = BRSoundManager::Instance();
    return manager != nullptr && manager->registered != nullptr && manager->registered->Contains(this);
}

void AudioController::SetRegistered(bool value)
{
    BRSoundManager* manager = BRSoundManager::Instance();
    if (manager == nullptr || manager->registered == nullptr)
        Managed::RaiseNullReference();
    if (value)
    {
        if (!manager->registered->Contains(this))
            manager->registered->Add(this);
    }
    else
    {
        manager->registered->Remove(this);
    }
}

bool AudioController::Is2D() { return RequireSource()->spatialBlend() == 0.0f; }
void AudioController::SetSpatialBlend(float value) { RequireSource()->set_spatialBlend(value); }

void AudioController::DestroyAfterClip()
{
    VivovEngine::AudioClip* clip = Source()->clip();
    if (clip == nullptr)
        Managed::RaiseNullReference();
    Object::Destroy(gameObject(), clip->length());
}

void AudioController::PlayDelayed(float delay)
{
    AudioSource* s = RequireSource();
    if (!gameObject()->activeSelf())
        gameObject()->SetActive(true);
    PlayId = NextPlayId();
    // NaN and negative delays count as "not 0".
    if (!(delay == 0.0f))
    {
        StartCoroutine(DelayedPlay(delay));
        return;
    }
    if (s->gameObject()->activeInHierarchy())
        s->Play();
    if (DestroyAfterPlay)
        DestroyAfterClip();
}

Managed::ScriptCoroutine AudioController::DelayedPlay(float delay)
{
    co_yield VivovEngine::WaitForSeconds::Create(delay);
    Source()->Play();
    if (DestroyAfterPlay)
        DestroyAfterClip();
}

void AudioController::Stop()
{
    AudioSource* s = RequireSource();
    StopAllCoroutines();
    if (s->isPlaying())
        s->Stop();
}

void AudioController::FadeIn(float duration)
{
    if (!RequireSource()->isPlaying())
        PlayDelayed(0.0f);
    StartCoroutine(FadeUp(duration));
}

void AudioController::FadeOut(float duration)
{
    if (!RequireSource()->isPlaying())
        PlayDelayed(0.0f);
    StartCoroutine(FadeDown(duration));
}

Managed::ScriptCoroutine AudioController::FadeUp(float duration)
{
    for (;;)
    {
        float v = volume;
        if (v >= 1.0f)
            co_return;
        if (v < 0.0f)
            v = 0.0f;
        SetVolume(v + VivovEngine::Time::deltaTime() / duration);
        co_yield nullptr;
    }
}

Managed::ScriptCoroutine AudioController::FadeDown(float duration)
{
    const float saved = Clamp01(volume);
    for (;;)
    {
        float v = volume;
        if (v > 1.0f)
            v = 1.0f;
        if (v > 0.0f)
        {
            SetVolume(v - VivovEngine::Time::deltaTime() / duration);
            co_yield nullptr;
            continue;
        }
        Stop();
        SetVolume(saved);
        co_return;
    }
}

Managed::ScriptCoroutine AudioController::PlayThenFadeOut(float wait, float fade)
{
    if (!RequireSource()->isPlaying())
        PlayDelayed(0.0f);
    co_yield VivovEngine::WaitForSeconds::Create(wait);
    FadeOut(fade);
}

void AudioController::Awake() { gameObject()->set_hideFlags(52); }

void AudioController::OnDestroy()
{
    BRSoundManager* manager = BRSoundManager::Instance();
    if (manager != nullptr && manager->registered != nullptr)
        manager->registered->Remove(this);
}
} // namespace GameFramework
