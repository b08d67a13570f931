#pragma once
// GameLog: the one logging front of the game's scripts. Every diagnostic of the play world goes
// through it to the engine console, so that all game logging can be switched off in one place.
// The switch starts on and nothing in the game turns it off.

#include <string>

#include "platform/managed/ManagedObject.h"

namespace VivovEngine
{
class Object;
}

namespace GameFramework
{
struct GameLog
{
    static bool Enabled;

    static void Log(Managed::ManagedObject* message);
    static void Log(Managed::ManagedObject* message, VivovEngine::Object* context);
    static void LogWarning(Managed::ManagedObject* message);
    static void LogWarning(Managed::ManagedObject* message, VivovEngine::Object* context);
    static void LogError(Managed::ManagedObject* message);
    static void LogError(Managed::ManagedObject* message, VivovEngine::Object* context);

    // UTF-8 conveniences for the framework's own texts.
    static void Log(const std::string& message);
    static void LogWarning(const std::string& message);
    static void LogError(const std::string& message);
};
} // namespace GameFramework
