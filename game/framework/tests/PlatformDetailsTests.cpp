// The platform details service over in-memory preferences and a scripted platform code: the kept
// record, the providers of this device and of the simulated platforms, the main-thread queue and
// reporting without a receiver.
// The service lives in the game services; its tests run here, beside the panel that uses it, where
// no other test fakes the preferences.
// vivov: own unit

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "game/services/ServicesRegistration.h"
#include "game/services/core/PlatformDetails.h"
#include "platform/managed/Exceptions.h"
#include "platform/managed/InternalCalls.h"
#include "scripting/engine/tests/world/WorldTestSupport.h"

using namespace GameServices;
using Managed::String;

namespace
{
std::map<std::string, std::string> g_Prefs;
int32_t g_Platform = 8;
int g_Saves = 0;

bool PrefsSetInt(String* key, int32_t value)
{
    g_Prefs[Managed::ToUTF8(key)] = std::to_string(value);
    return true;
}
bool PrefsSetString(String* key, String* value)
{
    g_Prefs[Managed::ToUTF8(key)] = Managed::ToUTF8(value);
    return true;
}
int32_t PrefsGetInt(String* key, int32_t fallback)
{
    auto it = g_Prefs.find(Managed::ToUTF8(key));
    return it == g_Prefs.end() ? fallback : std::stoi(it->second);
}
String* PrefsGetString(String* key, String* fallback)
{
    auto it = g_Prefs.find(Managed::ToUTF8(key));
    return it == g_Prefs.end() ? fallback : String::New(it->second);
}
void PrefsSave() { ++g_Saves; }
int32_t Platform() { return g_Platform; }

std::vector<std::string> g_Heard;
void Heard(PlatformDetails* d) { g_Heard.push_back(d->IsError() ? "error" : Managed::ToUTF8(d->queryText)); }

class PlatformDetailsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterServicesClasses();
        Managed::AddInternalCall("VivovEngine.PlayerPrefs::TrySetInt(System.String,System.Int32)", reinterpret_cast<const void*>(&PrefsSetInt));
        Managed::AddInternalCall("VivovEngine.PlayerPrefs::TrySetSetString(System.String,System.String)", reinterpret_cast<const void*>(&PrefsSetString));
        Managed::AddInternalCall("VivovEngine.PlayerPrefs::GetInt(System.String,System.Int32)", reinterpret_cast<const void*>(&PrefsGetInt));
        Managed::AddInternalCall("VivovEngine.PlayerPrefs::GetString(System.String,System.String)", reinterpret_cast<const void*>(&PrefsGetString));
        Managed::AddInternalCall("VivovEngine.PlayerPrefs::Save()", reinterpret_cast<const void*>(&PrefsSave));
        Managed::AddInternalCall("VivovEngine.Application::get_platform()", reinterpret_cast<const void*>(&Platform));
        g_Prefs.clear();
        g_Heard.clear();
        g_Saves = 0;
        SimulatedDetailsProvider::Instance = nullptr;
        SimulatedDetailsProvider::pendingDetails = nullptr;
        MainThreadQueue::Instance = nullptr;
    }
    void TearDown() override
    {
        if (PlatformDetailsService::Instance != nullptr && PlatformDetailsService::Instance->queueObject != nullptr)
            VivovEngine::Object::DestroyImmediate(PlatformDetailsService::Instance->queueObject);
        PlatformDetailsService::Instance = nullptr;
    }
    PlatformDetailsService* Service()
    {
        PlatformDetailsService* s = PlatformDetailsService::Create();
        s->add_DetailsChanged(DetailsCallback::Create(&Heard));
        return s;
    }
    WorldFrames m_Frames;
};

TEST_F(PlatformDetailsTest, AKeptRecordRoundTripsAndABrokenTimeRaises)
{
    EXPECT_EQ(PlatformDetails::Load("P."), nullptr) << "nothing stored";
    PlatformDetails::Save(PlatformDetails::Create(String::New("a=1"), true, 0, 60), "P.");
    EXPECT_EQ(g_Saves, 1);
    EXPECT_EQ(g_Prefs["P.First"], "0");
    EXPECT_EQ(g_Prefs["P.Second"], "60");
    PlatformDetails* back = PlatformDetails::Load("P.");
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Managed::ToUTF8(back->queryText), "a=1");
    EXPECT_TRUE(back->flag);
    EXPECT_EQ(UnixTime::ToUnixSeconds(back->secondTime) - UnixTime::ToUnixSeconds(back->firstTime), 60);
    EXPECT_EQ(UnixTime::ToUnixSeconds(back->firstTime), 0);
    g_Prefs["P.Stored"] = "2";
    EXPECT_EQ(PlatformDetails::Load("P."), nullptr) << "only exactly 1 marks a stored record";
    g_Prefs["P.Stored"] = "1";
    g_Prefs["P.First"] = "soon";
    EXPECT_THROW(PlatformDetails::Load("P."), Managed::ManagedThrow);
}

TEST_F(PlatformDetailsTest, ThisDevicesProviderNeverAnswersWhileTheSimulatedOneDoesThroughTheQueue)
{
    // First start here: nothing kept, a provider that never answers, no event.
    PlatformDetailsService* device = Service();
    device->Refresh();
    m_Frames.Frame();
    EXPECT_TRUE(g_Heard.empty());
    EXPECT_NE(Managed::IsInstanceOf(device->provider, Managed::ManagedClassOf<NullDetailsProvider>::Get()), nullptr);
    ASSERT_NE(device->queueObject, nullptr);
    VivovEngine::Object::DestroyImmediate(device->queueObject);
    MainThreadQueue::Instance = nullptr;

    // A simulated platform: the pending record arrives in the queue's next update and is not kept.
    g_Platform = 0;
    SimulatedDetailsProvider::Simulate(String::New("sim=1"));
    PlatformDetailsService* simulated = Service();
    simulated->Refresh();
    EXPECT_TRUE(g_Heard.empty()) << "answers reach the service only through the queue";
    m_Frames.Frame();
    EXPECT_EQ(g_Heard, (std::vector<std::string>{"sim=1"}));
    EXPECT_EQ(g_Saves, 0);
    simulated->Refresh();
    EXPECT_EQ(g_Heard.size(), 2u) << "a held record is handed out again at once";
    g_Platform = 8;
}

TEST_F(PlatformDetailsTest, ReportingWithoutAReceiverLogsOnceAndStillTellsTheListeners)
{
    PlatformDetailsService* service = Service();
    service->reportEnabled = true;
    WorldLogCapture log;
    service->Apply(PlatformDetails::Create(String::New("q=1"), false, 0, 0), true);
    EXPECT_EQ(log.Count("Could not report the platform details"), 1u);
    EXPECT_EQ(g_Heard, (std::vector<std::string>{"q=1"}));
    EXPECT_EQ(g_Prefs["PlatformDetails.Text"], "q=1") << "a record of the device provider is kept";
}
} // namespace
