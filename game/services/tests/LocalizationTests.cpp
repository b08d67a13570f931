// Localisation over language tables served by an in-memory resources folder: the choice of the
// current and fallback tables, look-ups, and the unloading of every loaded asset.

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "game/services/ServicesRegistration.h"
#include "game/services/text/Localization.h"
#include "platform/managed/InternalCalls.h"
#include "scripting/engine/CoreTypes.h"
#include "scripting/engine/EngineApi.h"
#include "serialization/scripting/JsonUtility.h"

using namespace GameServices;
using Managed::String;

namespace
{
std::vector<VivovEngine::TextAsset*> g_Assets;
std::map<Managed::ManagedObject*, std::string> g_Texts;
int g_Unloaded = 0;
std::string g_Preference = "Unknown";
int32_t g_DeviceLanguage = 10;

Managed::ManagedObject* FakeLoadAll(String*, Managed::ManagedObject*)
{
    auto a = Managed::ArrayOf<VivovEngine::TextAsset*>::New(static_cast<int32_t>(g_Assets.size()));
    for (size_t i = 0; i < g_Assets.size(); ++i)
        a->GetUnchecked(static_cast<int32_t>(i)) = g_Assets[i];
    return a;
}
String* FakeText(Managed::ManagedObject* asset)
{
    return String::New(g_Texts[asset]);
}
void FakeUnload(Managed::ManagedObject*)
{
    ++g_Unloaded;
}
String* FakeGetString(String*, String*)
{
    return String::New(g_Preference);
}
int32_t FakeLanguage()
{
    return g_DeviceLanguage;
}

void Install(const char* name, const void* fn)
{
    Managed::AddInternalCall(name, fn);
}

std::string Table(const std::string& language, const std::vector<std::pair<std::string, std::string>>& entries)
{
    std::string json = "{\"language\":\"" + language + "\",\"entries\":[";
    for (size_t i = 0; i < entries.size(); ++i)
        json += (i ? "," : "") + std::string("{\"key\":\"") + entries[i].first + "\",\"text\":\"" + entries[i].second + "\"}";
    return json + "]}";
}

class Localisation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        static std::once_flag s_Once;
        std::call_once(s_Once, [] {
            VivovEngine::RegisterEngineApiClasses();
            RegisterServicesClasses();
            RegisterJsonUtilityBindings();
            Install("VivovEngine.Resources::LoadAll(System.String,System.Type)", reinterpret_cast<const void*>(&FakeLoadAll));
            Install("VivovEngine.TextAsset::get_text()", reinterpret_cast<const void*>(&FakeText));
            Install("VivovEngine.Resources::UnloadAsset(VivovEngine.Object)", reinterpret_cast<const void*>(&FakeUnload));
            Install("VivovEngine.PlayerPrefs::GetString(System.String,System.String)", reinterpret_cast<const void*>(&FakeGetString));
            Install("VivovEngine.Application::get_systemLanguage()", reinterpret_cast<const void*>(&FakeLanguage));
        });
        g_Assets.clear();
        g_Texts.clear();
        g_Unloaded = 0;
        g_Preference = "Unknown";
        g_DeviceLanguage = 10;
        Localization::Reset();
    }
    void Serve(const std::vector<std::string>& texts)
    {
        for (const std::string& t : texts)
        {
            auto* asset = Managed::New<VivovEngine::TextAsset>();
            g_Assets.push_back(asset);
            g_Texts[asset] = t;
        }
    }
    static std::string Text(const char* key)
    {
        String* text = nullptr;
        return Localization::TryGetText(String::New(key), text) ? Managed::ToUTF8(text) : std::string("<none>");
    }
};

TEST_F(Localisation, LanguageNamesAndTableLookups)
{
    EXPECT_STREQ(LanguageName(10), "English");
    EXPECT_STREQ(LanguageName(42), "Unknown");
    EXPECT_EQ(LanguageName(43), nullptr);
    EXPECT_EQ(LanguageFromName(u"German"), 15);
    EXPECT_EQ(LanguageFromName(u"german"), -1);
    auto* t = Managed::New<LanguageTable>();
    t->Construct();
    EXPECT_EQ(t->get_Language(), 10);
    t->language = String::New("Englsh");
    EXPECT_EQ(t->get_Language(), 42);
}

TEST_F(Localisation, DeviceLanguageWithoutATableFallsBackToEnglish)
{
    g_DeviceLanguage = 42; // preference "Unknown" follows the device, which has no table
    Serve({Table("German", {{"hello", "Hallo"}}), Table("English", {{"hello", "Hello"}, {"bye", "Bye"}})});
    Localization::Load();
    EXPECT_EQ(Localization::get_Current(), nullptr);
    ASSERT_NE(Localization::get_Fallback(), nullptr);
    EXPECT_EQ(Text("hello"), "Hello");
    EXPECT_EQ(g_Unloaded, 2);
}

TEST_F(Localisation, GermanBeforeEnglishGivesNoFallbackAndEmptyTextsCount)
{
    g_Preference = "German";
    Serve({Table("German", {{"hello", "Hallo"}, {"empty", ""}}), Table("English", {{"bye", "Bye"}}), Table("German", {{"hello", "second"}})});
    Localization::Load();
    EXPECT_EQ(Text("hello"), "Hallo");
    EXPECT_EQ(Localization::get_Fallback(), nullptr);
    EXPECT_EQ(Text("bye"), "<none>");
    EXPECT_EQ(Text("empty"), "");
    // Every loaded asset is unloaded, also those not read.
    EXPECT_EQ(g_Unloaded, 3);
}

TEST_F(Localisation, BadTablesAndAnUnknownPreferenceDoNotStopTheLoad)
{
    g_Preference = "Klingon";
    g_DeviceLanguage = 10;
    Serve({"{not json", Table("English", {{"hello", "Hello"}})});
    Localization::Load();
    EXPECT_EQ(Text("hello"), "Hello");
    EXPECT_EQ(g_Unloaded, 2);
}
} // namespace
