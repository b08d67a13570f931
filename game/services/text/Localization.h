#pragma once
// Localisation: one language table per language, shipped as JSON text assets in a resources
// folder. Load picks the current table (the language chosen in the preferences, or the device's)
// and remembers the first English table as the fallback; TryGetText asks the current table first
// and the fallback second.

#include <cstdint>
#include <string_view>

#include "platform/managed/Collections.h"

namespace VivovEngine
{
class Object;
}

namespace GameServices
{
// The device languages as the engine numbers them; a table names its language by these names.
constexpr int32_t kLanguageEnglish = 10;
constexpr int32_t kLanguageUnknown = 42;
// The name of a language value, or null outside 0-42.
const char* LanguageName(int32_t language);
// The value of an exact (case-sensitive) name, or -1 when no language has it.
int32_t LanguageFromName(std::u16string_view name);

class LanguageEntry : public Managed::ManagedObject
{
public:
    Managed::String* key = nullptr;
    Managed::String* text = nullptr;
};

class LanguageTable : public Managed::ManagedObject
{
public:
    Managed::String* language = nullptr;
    Managed::ArrayOf<LanguageEntry*> entries = nullptr;

    void Construct();
    // The language whose name the table gives; 42 when none has it.
    int32_t get_Language() const;
    // The text of the first entry with the key (an empty text included), or null.
    Managed::String* Lookup(Managed::String* key) const;
};

struct Localization
{
    static LanguageTable* get_Current();
    static LanguageTable* get_Fallback();
    // Reads the tables of the resources folder in order: the first English table becomes the
    // fallback (unless one is set), the first table of the preferred language (or of the device's
    // language when the preference says 42) becomes the current one and ends the scan. Every
    // loaded asset is unloaded afterwards. A table that cannot be read is logged and skipped; an
    // unknown preference name is logged and the device's language is used.
    static void Load();
    static bool TryGetText(Managed::String* key, Managed::String*& text);

    // Forgets both tables (tests).
    static void Reset();
    // Puts the given tables in place without reading any asset (tests of the text components).
    static void UseTables(LanguageTable* current, LanguageTable* fallback);

    static constexpr const char* kResourcesFolder = "Languages";
    static constexpr const char* kPreferenceKey = "Language";
    static constexpr const char* kPreferenceDefault = "Unknown";
};

void RegisterLocalizationClasses(Managed::Image* image);
} // namespace GameServices
