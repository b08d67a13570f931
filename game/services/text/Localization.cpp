// Language tables, the choice of the current and fallback tables, and text look-up by key.

#include "game/services/text/Localization.h"

#include <string>

#include "platform/managed/Exceptions.h"
#include "platform/managed/GCHandle.h"
#include "platform/managed/Registration.h"
#include "scripting/engine/Application.h"
#include "scripting/engine/Bindings.h"
#include "scripting/engine/CoreTypes.h"
#include "scripting/engine/Debug.h"
#include "scripting/engine/PlayerPrefs.h"
#include "scripting/engine/Resources.h"

using Managed::String;

namespace GameServices
{
namespace
{
constexpr const char* kLanguageNames[] = {
    "Afrikaans", "Arabic",    "Basque",    "Belarusian", "Bulgarian",  "Catalan",    "Chinese",           "Czech",
    "Danish",    "Dutch",     "English",   "Estonian",   "Faroese",    "Finnish",    "French",            "German",
    "Greek",     "Hebrew",    "Hungarian", "Icelandic",  "Indonesian", "Italian",    "Japanese",          "Korean",
    "Latvian",   "Lithuanian", "Norwegian", "Polish",    "Portuguese", "Romanian",   "Russian",           "SerboCroatian",
    "Slovak",    "Slovenian", "Spanish",   "Swedish",    "Thai",       "Turkish",    "Ukrainian",         "Vietnamese",
    "ChineseSimplified", "ChineseTraditional", "Unknown",
};
static_assert(sizeof(kLanguageNames) / sizeof(kLanguageNames[0]) == kLanguageUnknown + 1, "languages 0-42");
constexpr const char* kDefaultTableLanguage = "English";

// The script class of the class-wide operations.
class LocalizationClass : public Managed::ManagedObject
{
};

uint32_t s_Current = Managed::kNoGCHandle;
uint32_t s_Fallback = Managed::kNoGCHandle;

void SetSlot(uint32_t& handle, LanguageTable* table)
{
    const uint32_t old = handle;
    handle = table != nullptr ? Managed::NewStrongHandle(table) : Managed::kNoGCHandle;
    Managed::FreeHandle(old);
}

LanguageTable* ReadTable(VivovEngine::TextAsset* asset)
{
    using FromJson = Managed::ManagedObject* (*)(String*, Managed::ManagedObject*, Managed::ManagedObject*);
    String* json = asset->text();
    if (json == nullptr || json->GetLength() == 0)
        return nullptr;
    Managed::ManagedObject* o = VivovEngine::Bound<"VivovEngine.JsonUtility::FromJsonInternal", FromJson>()(
        json, nullptr, Managed::ManagedClassOf<LanguageTable>::Get()->GetTypeObject());
    return static_cast<LanguageTable*>(Managed::IsInstanceOf(o, Managed::ManagedClassOf<LanguageTable>::Get()));
}

std::string AssetName(VivovEngine::TextAsset* asset)
{
    return VivovEngine::Object::op_Implicit(asset) ? Managed::ToUTF8(asset->name()) : std::string("?");
}

// The preferred language: a language value, 42 meaning "follow the device".
int32_t PreferredLanguage()
{
    String* name = VivovEngine::PlayerPrefs::GetString(String::New(Localization::kPreferenceKey), String::New(Localization::kPreferenceDefault));
    const int32_t value = name != nullptr ? LanguageFromName(name->View()) : -1;
    if (value >= 0)
        return value;
    VivovEngine::Debug::LogWarning(String::New("Localization: the chosen language \"" + Managed::ToUTF8(name) +
                                               "\" is not a known language; the device's language is used."));
    return kLanguageUnknown;
}
} // namespace

const char* LanguageName(int32_t language)
{
    return language >= 0 && language <= kLanguageUnknown ? kLanguageNames[language] : nullptr;
}

int32_t LanguageFromName(std::u16string_view name)
{
    for (int32_t i = 0; i <= kLanguageUnknown; ++i)
    {
        const std::string_view n = kLanguageNames[i];
        if (n.size() == name.size() && std::equal(n.begin(), n.end(), name.begin(), [](char a, char16_t b) { return static_cast<char16_t>(a) == b; }))
            return i;
    }
    return -1;
}

void LanguageTable::Construct()
{
    language = String::New(kDefaultTableLanguage);
    entries = Managed::ArrayOf<LanguageEntry*>::New(0);
}

int32_t LanguageTable::get_Language() const
{
    const int32_t value = language != nullptr ? LanguageFromName(language->View()) : -1;
    return value >= 0 ? value : kLanguageUnknown;
}

String* LanguageTable::Lookup(String* key) const
{
    for (int32_t i = 0; entries != nullptr && i < entries->GetLength(); ++i)
    {
        LanguageEntry* e = entries->GetUnchecked(i);
        if (e != nullptr && Managed::StringEquals(e->key, key))
            return e->text;
    }
    return nullptr;
}

LanguageTable* Localization::get_Current()
{
    return static_cast<LanguageTable*>(Managed::GetHandleTarget(s_Current));
}

LanguageTable* Localization::get_Fallback()
{
    return static_cast<LanguageTable*>(Managed::GetHandleTarget(s_Fallback));
}

void Localization::Reset()
{
    SetSlot(s_Current, nullptr);
    SetSlot(s_Fallback, nullptr);
}

void Localization::UseTables(LanguageTable* current, LanguageTable* fallback)
{
    SetSlot(s_Current, current);
    SetSlot(s_Fallback, fallback);
}

void Localization::Load()
{
    Managed::ArrayOf<VivovEngine::TextAsset*> assets = VivovEngine::Resources::LoadAll<VivovEngine::TextAsset>(String::New(kResourcesFolder));
    const int32_t preferred = PreferredLanguage();
    const int32_t device = VivovEngine::Application::systemLanguage();
    for (int32_t i = 0; assets != nullptr && i < assets->GetLength(); ++i)
    {
        VivovEngine::TextAsset* asset = assets->GetUnchecked(i);
        if (asset == nullptr)
            continue;
        LanguageTable* table = nullptr;
        try
        {
            table = ReadTable(asset);
        }
        catch (const Managed::ManagedThrow& failure)
        {
            VivovEngine::Debug::LogError(String::New("Localization: the language table \"" + AssetName(asset) +
                                                     "\" cannot be read: " + Managed::DescribeException(failure.GetException())));
        }
        if (table == nullptr)
            continue;
        const int32_t language = table->get_Language();
        if (get_Fallback() == nullptr && language == kLanguageEnglish)
            SetSlot(s_Fallback, table);
        const bool matches = preferred == kLanguageUnknown ? language == device : language == preferred;
        if (matches)
        {
            SetSlot(s_Current, table);
            break;
        }
    }
    for (int32_t i = 0; assets != nullptr && i < assets->GetLength(); ++i)
    {
        if (assets->GetUnchecked(i) != nullptr)
            VivovEngine::Resources::UnloadAsset(assets->GetUnchecked(i));
    }
}

bool Localization::TryGetText(String* key, String*& text)
{
    text = nullptr;
    if (LanguageTable* current = get_Current())
    {
        text = current->Lookup(key);
        if (text != nullptr)
            return true;
    }
    if (LanguageTable* fallback = get_Fallback())
    {
        text = fallback->Lookup(key);
        return text != nullptr;
    }
    return false;
}

void RegisterLocalizationClasses(Managed::Image* image)
{
    using namespace Managed;
    DefineClass<LanguageEntry>(image, "", "LanguageEntry").Serializable().Field("key", &LanguageEntry::key).Field("text", &LanguageEntry::text);
    DefineClass<LanguageTable>(image, "", "LanguageTable")
        .Serializable()
        .Field("language", &LanguageTable::language)
        .Field("entries", &LanguageTable::entries)
        .Constructor(&LanguageTable::Construct)
        .Method("get_Language", &LanguageTable::get_Language)
        .Method("Lookup", &LanguageTable::Lookup);
    // The class-wide operations; Load runs once at start-up, before the first scene's objects
    // wake (the start-up list of the app's data names it).
    DefineClass<LocalizationClass>(image, "", "Localization")
        .StaticMethod("Load", &Localization::Load)
        .StaticMethod("get_Current", &Localization::get_Current)
        .StaticMethod("get_Fallback", &Localization::get_Fallback);
}
} // namespace GameServices
