#pragma once
// The audio module: what the player's start-up registers (classes, the interface object, the
// player-loop entries, the pause and quit hooks) and the audio internal calls.

#include <cstdint>

#include "Runtime/BaseClasses/ModuleInterfaces.h"

class AudioManager;

// The operations other engine parts reach audio through. Every one answers neutrally (0, false,
// nothing) when there is no manager or audio is disabled.
class AudioModule : public IAudio
{
public:
    void SetListenerPause(bool pause);
    void SetPlayerPause(bool pause);
    void FixedUpdate();
    void Update();
    uint64_t GetDSPClock();
    int GetOutputSampleRate();
    int GetDSPBufferSize();
    int GetNumOutputDrivers();
    bool IsAudioDisabled();
};

// Called once by the player's start-up list before the engine initialises: binds the audio classes
// and, when the engine starts, publishes the module and fills its player-loop slots and the
// player's audio hooks.
void RegisterAudioModule();
// Called once the script runtime exists: the audio internal calls replace their placeholders.
void RegisterAudioInternalCalls();
// The pump output's clock source (seconds on any monotonic scale); null: the player's real-time
// clock. Taken at every engine start.
void SetAudioPumpClock(double (*seconds)());
double ReadAudioPumpClock();
