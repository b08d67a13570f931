#include "game/framework/core/GameLog.h"

#include <string>

#include "scripting/engine/Debug.h"

namespace GameFramework
{
bool GameLog::Enabled = true;

void GameLog::Log(Managed::ManagedObject* message)
{
    if (Enabled)
        VivovEngine::Debug::Log(message);
}
void GameLog::Log(Managed::ManagedObject* message, VivovEngine::Object* context)
{
    if (Enabled)
        VivovEngine::Debug::Log(message, context);
}
void GameLog::LogWarning(Managed::ManagedObject* message)
{
    if (Enabled)
        VivovEngine::Debug::LogWarning(message);
}
void GameLog::LogWarning(Managed::ManagedObject* message, VivovEngine::Object* context)
{
    if (Enabled)
        VivovEngine::Debug::LogWarning(message, context);
}
void GameLog::LogError(Managed::ManagedObject* message)
{
    if (Enabled)
        VivovEngine::Debug::LogError(message);
}
void GameLog::LogError(Managed::ManagedObject* message, VivovEngine::Object* context)
{
    if (Enabled)
        VivovEngine::Debug::LogError(message, context);
}
void GameLog::Log(const std::string& message)
{
    if (Enabled)
        VivovEngine::Debug::Log(Managed::String::New(message));
}
void GameLog::LogWarning(const std::string& message)
{
    if (Enabled)
        VivovEngine::Debug::LogWarning(Managed::String::New(message));
}
void GameLog::LogError(const std::string& message)
{
    if (Enabled)
        VivovEngine::Debug::LogError(Managed::String::New(message));
}
} // namespace GameFramework
