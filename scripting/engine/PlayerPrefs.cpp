// Preferences and quality settings forwards.

#include "scripting/engine/PlayerPrefs.h"

#include "platform/managed/Corlib.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"
#include "platform/managed/TypeTraits.h"
#include "scripting/engine/Bindings.h"

using Managed::String;

namespace VivovEngine
{
namespace
{
const char* const kStoreRefused = "Could not store preference value";

void Check(bool stored)
{
    if (!stored)
        Managed::Raise(PlayerPrefsError::Create(kStoreRefused));
}
} // namespace

PlayerPrefsError* PlayerPrefsError::Create(const char* message)
{
    PlayerPrefsError* e = Managed::New<PlayerPrefsError>();
    e->SetMessage(String::New(message));
    return e;
}

void PlayerPrefs::SetInt(String* key, int32_t value)
{
    Check(Bound<"VivovEngine.PlayerPrefs::TrySetInt(System.String,System.Int32)", bool (*)(String*, int32_t)>()(key, value));
}

void PlayerPrefs::SetFloat(String* key, float value)
{
    Check(Bound<"VivovEngine.PlayerPrefs::TrySetFloat(System.String,System.Single)", bool (*)(String*, float)>()(key, value));
}

void PlayerPrefs::SetString(String* key, String* value)
{
    Check(Bound<"VivovEngine.PlayerPrefs::TrySetSetString(System.String,System.String)", bool (*)(String*, String*)>()(key, value));
}

int32_t PlayerPrefs::GetInt(String* key, int32_t defaultValue)
{
    return Bound<"VivovEngine.PlayerPrefs::GetInt(System.String,System.Int32)", int32_t (*)(String*, int32_t)>()(key, defaultValue);
}

float PlayerPrefs::GetFloat(String* key, float defaultValue)
{
    return Bound<"VivovEngine.PlayerPrefs::GetFloat(System.String,System.Single)", float (*)(String*, float)>()(key, defaultValue);
}

String* PlayerPrefs::GetString(String* key, String* defaultValue)
{
    return Bound<"VivovEngine.PlayerPrefs::GetString(System.String,System.String)", String* (*)(String*, String*)>()(key, defaultValue);
}

String* PlayerPrefs::GetString(String* key)
{
    return GetString(key, String::Empty());
}

bool PlayerPrefs::HasKey(String* key) { return Bound<"VivovEngine.PlayerPrefs::HasKey(System.String)", bool (*)(String*)>()(key); }
void PlayerPrefs::DeleteKey(String* key) { Bound<"VivovEngine.PlayerPrefs::DeleteKey(System.String)", void (*)(String*)>()(key); }
void PlayerPrefs::DeleteAll() { Bound<"VivovEngine.PlayerPrefs::DeleteAll()", void (*)()>()(); }
void PlayerPrefs::Save() { Bound<"VivovEngine.PlayerPrefs::Save()", void (*)()>()(); }

int32_t QualitySettings::pixelLightCount() { return Bound<"VivovEngine.QualitySettings::get_pixelLightCount()", int32_t (*)()>()(); }
void QualitySettings::set_pixelLightCount(int32_t value)
{
    Bound<"VivovEngine.QualitySettings::set_pixelLightCount(System.Int32)", void (*)(int32_t)>()(value);
}
int32_t QualitySettings::GetQualityLevel() { return Bound<"VivovEngine.QualitySettings::GetQualityLevel()", int32_t (*)()>()(); }
Managed::ArrayOf<String*> QualitySettings::names()
{
    return Bound<"VivovEngine.QualitySettings::get_names()", Managed::ArrayOf<String*> (*)()>()();
}
int32_t QualitySettings::activeColorSpace() { return Bound<"VivovEngine.QualitySettings::get_activeColorSpace()", int32_t (*)()>()(); }

void RegisterPlayerPrefsClasses(Managed::Image* image)
{
    using namespace Managed;
    DefineClass<PlayerPrefsError>(image, "VivovEngine", "PlayerPrefsError");
    DefineStubClass(image, "VivovEngine", "PlayerPrefs", GetCorlibClasses().object);
    DefineStubClass(image, "VivovEngine", "QualitySettings", GetCorlibClasses().object);
}
} // namespace VivovEngine
