#pragma once
// VivovEngine.PlayerPrefs: small typed settings that survive between runs, kept by the host's
// user-defaults store; a refused write raises PlayerPrefsError. VivovEngine.QualitySettings: the
// pixel-light count, the quality level and its names, the active colour space.

#include <cstdint>

#include "platform/managed/Collections.h"
#include "platform/managed/Exceptions.h"

namespace Managed
{
class Image;
}

namespace VivovEngine
{
class PlayerPrefsError : public Managed::Exception
{
public:
    using Super = Managed::Exception;
    static PlayerPrefsError* Create(const char* message);
};

struct PlayerPrefs
{
    static void SetInt(Managed::String* key, int32_t value);
    static void SetFloat(Managed::String* key, float value);
    static void SetString(Managed::String* key, Managed::String* value);
    static int32_t GetInt(Managed::String* key, int32_t defaultValue);
    static int32_t GetInt(Managed::String* key) { return GetInt(key, 0); }
    static float GetFloat(Managed::String* key, float defaultValue);
    static float GetFloat(Managed::String* key) { return GetFloat(key, 0.0f); }
    static Managed::String* GetString(Managed::String* key, Managed::String* defaultValue);
    static Managed::String* GetString(Managed::String* key);
    static bool HasKey(Managed::String* key);
    static void DeleteKey(Managed::String* key);
    static void DeleteAll();
    static void Save();
};

struct QualitySettings
{
    static int32_t pixelLightCount();
    static void set_pixelLightCount(int32_t value);
    static int32_t GetQualityLevel();
    static Managed::ArrayOf<Managed::String*> names();
    static int32_t activeColorSpace();
};

void RegisterPlayerPrefsClasses(Managed::Image* image);
} // namespace VivovEngine
