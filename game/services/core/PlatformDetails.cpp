#include "game/services/core/PlatformDetails.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <string>

#include "platform/managed/Exceptions.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/Application.h"
#include "scripting/engine/Debug.h"
#include "scripting/engine/PlayerPrefs.h"

using Managed::String;
using VivovEngine::DateTime;

namespace GameServices
{
namespace
{
constexpr int64_t kTicksPerSecond = 10'000'000;
constexpr int64_t kEpochTicks = 621'355'968'000'000'000;
constexpr int64_t kMaxTicks = 3'155'378'975'999'999'999;
constexpr const char* kQueueObjectName = "PlatformDetailsQueue";
// The game's report receiver, looked up by name (first in the game's assembly, then anywhere).
constexpr const char* kReceiverNames[] = {"PlatformReportReceiver", "DetailsReportReceiver"};
constexpr const char* kGameAssembly = "VivovGame.dll";

std::mutex s_QueueLock;

String* Key(const char* prefix, const char* suffix) { return String::New(std::string(prefix) + suffix); }

int64_t LocalOffsetSeconds(int64_t unixSeconds)
{
    time_t t = static_cast<time_t>(unixSeconds);
    tm local{};
    if (localtime_r(&t, &local) == nullptr)
        return 0;
    return local.tm_gmtoff;
}

int64_t ParseSeconds(String* text)
{
    const std::string s = Managed::ToUTF8(text);
    std::string digits;
    for (char c : s)
    {
        if (c != ',')
            digits += c;
    }
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(digits.c_str(), &end);
    if (digits.empty() || end == digits.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(value))
        Managed::RaiseCorlib("System", "FormatException", "The input string '%s' was not in a correct format.", s.c_str());
    return static_cast<int64_t>(value);
}

const Managed::Class* FindReceiverClass()
{
    for (const char* name : kReceiverNames)
    {
        for (const Managed::Image* image : Managed::GetImages())
        {
            if (image->GetName() == kGameAssembly)
            {
                if (const Managed::Class* c = image->FindClass("", name))
                    return c;
            }
        }
        for (const Managed::Image* image : Managed::GetImages())
        {
            if (const Managed::Class* c = image->FindClass("", name))
                return c;
        }
    }
    return nullptr;
}

std::string Escape(String* text)
{
    static const char* kHex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text != nullptr ? Managed::ToUTF8(text) : std::string())
    {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~')
            out += static_cast<char>(c);
        else
        {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

// Hands the record to the game's report receiver; false (with the reason) when it cannot.
bool Report(PlatformDetails* d, std::string& failure)
{
    const Managed::Class* receiver = FindReceiverClass();
    if (receiver == nullptr)
    {
        failure = "no report receiver";
        return false;
    }
    const Managed::Method* instanceGetter = receiver->FindMethod("get_Instance", 0);
    const Managed::Method* report = receiver->FindMethod("ReportDetails", 1);
    if (instanceGetter == nullptr || report == nullptr)
    {
        failure = "the report receiver lacks Instance or ReportDetails";
        return false;
    }
    Managed::ManagedObject* exception = nullptr;
    Managed::ManagedObject* instance = Managed::Invoke(instanceGetter, nullptr, nullptr, &exception);
    if (exception == nullptr)
    {
        const std::string text = "query=" + Escape(d->queryText) + "&flag=" + (d->flag ? "1" : "0") +
                                 "&first=" + std::to_string(UnixTime::ToUnixSeconds(d->firstTime)) +
                                 "&second=" + std::to_string(UnixTime::ToUnixSeconds(d->secondTime)) +
                                 "&error=" + Escape(d->errorText) + "&errorFlag=" + (d->errorFlag ? "1" : "0");
        void* args[] = {String::New(text)};
        Managed::Invoke(report, instance, args, &exception);
    }
    if (exception != nullptr)
    {
        failure = Managed::ToUTF8(exception->ToString());
        return false;
    }
    return true;
}
} // namespace

SimulatedDetailsProvider* SimulatedDetailsProvider::Instance = nullptr;
PlatformDetails* SimulatedDetailsProvider::pendingDetails = nullptr;
MainThreadQueue* MainThreadQueue::Instance = nullptr;
PlatformDetailsService* PlatformDetailsService::Instance = nullptr;

DateTime UnixTime::FromUnixSeconds(int64_t seconds)
{
    const int64_t local = seconds + LocalOffsetSeconds(seconds);
    if (local > (kMaxTicks - kEpochTicks) / kTicksPerSecond || local < -kEpochTicks / kTicksPerSecond)
        Managed::RaiseArgumentOutOfRange("seconds");
    return DateTime::FromTicks(kEpochTicks + local * kTicksPerSecond, DateTime::kKindLocal);
}

int64_t UnixTime::ToUnixSeconds(DateTime date)
{
    int64_t ticks = date.Ticks() - kEpochTicks;
    if (date.Kind() == DateTime::kKindLocal)
        ticks -= LocalOffsetSeconds(ticks / kTicksPerSecond) * kTicksPerSecond;
    return ticks / kTicksPerSecond;
}

PlatformDetails* PlatformDetails::Create(String* queryText, bool flag, int64_t firstSeconds, int64_t secondSeconds)
{
    auto* d = Managed::New<PlatformDetails>();
    d->queryText = queryText;
    d->flag = flag;
    d->firstTime = SecondsToDate(firstSeconds);
    d->secondTime = SecondsToDate(secondSeconds);
    return d;
}

PlatformDetails* PlatformDetails::CreateError(String* errorText, bool errorFlag)
{
    auto* d = Managed::New<PlatformDetails>();
    d->errorText = errorText;
    d->errorFlag = errorFlag;
    return d;
}

DateTime PlatformDetails::SecondsToDate(int64_t seconds)
{
    try
    {
        return UnixTime::FromUnixSeconds(seconds);
    }
    catch (const Managed::ManagedThrow& t)
    {
        VivovEngine::Debug::Log(("Could not convert the time " + std::to_string(seconds) + ": " +
                                 Managed::ToUTF8(t.GetException()->GetMessage()))
                                    .c_str());
        return DateTime{0};
    }
}

void PlatformDetails::Save(PlatformDetails* details, const char* prefix)
{
    using VivovEngine::PlayerPrefs;
    PlatformDetails* d = Managed::CheckNotNull(details);
    PlayerPrefs::SetString(Key(prefix, "Text"), d->queryText != nullptr ? d->queryText : String::New(""));
    PlayerPrefs::SetInt(Key(prefix, "Flag"), d->flag ? 1 : 0);
    PlayerPrefs::SetString(Key(prefix, "First"), String::New(std::to_string(UnixTime::ToUnixSeconds(d->firstTime))));
    PlayerPrefs::SetString(Key(prefix, "Second"), String::New(std::to_string(UnixTime::ToUnixSeconds(d->secondTime))));
    PlayerPrefs::SetInt(Key(prefix, "Stored"), 1);
    PlayerPrefs::Save();
}

PlatformDetails* PlatformDetails::Load(const char* prefix)
{
    using VivovEngine::PlayerPrefs;
    if (PlayerPrefs::GetInt(Key(prefix, "Stored"), 0) != 1)
        return nullptr;
    String* text = PlayerPrefs::GetString(Key(prefix, "Text"), String::New(""));
    const bool flag = PlayerPrefs::GetInt(Key(prefix, "Flag"), 0) == 1;
    const int64_t first = ParseSeconds(PlayerPrefs::GetString(Key(prefix, "First")));
    const int64_t second = ParseSeconds(PlayerPrefs::GetString(Key(prefix, "Second")));
    return Create(text, flag, first, second);
}

SimulatedDetailsProvider* SimulatedDetailsProvider::Create()
{
    auto* p = Managed::New<SimulatedDetailsProvider>();
    Instance = p;
    return p;
}

void SimulatedDetailsProvider::Fetch(DetailsCallback* cb)
{
    callback = cb;
    if (pendingDetails != nullptr && callback != nullptr)
        callback->Invoke(pendingDetails);
}

void SimulatedDetailsProvider::Simulate(String* text)
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    PlatformDetails* d = PlatformDetails::Create(text, false, ts.tv_sec, ts.tv_sec);
    if (Instance != nullptr && Instance->callback != nullptr)
        Instance->callback->Invoke(d);
    else
        pendingDetails = d;
}

void MainThreadQueue::Construct()
{
    actions = Managed::List<Action*>::New();
}

void MainThreadQueue::Enqueue(Action* action)
{
    MainThreadQueue* queue = Managed::CheckNotNull(Instance);
    std::lock_guard<std::mutex> lock(s_QueueLock);
    queue->actions->Add(action);
}

void MainThreadQueue::Awake()
{
    if (Instance == nullptr)
        Instance = this;
    VivovEngine::Object::DontDestroyOnLoad(gameObject());
}

void MainThreadQueue::Update()
{
    for (;;)
    {
        Action* next = nullptr;
        {
            std::lock_guard<std::mutex> lock(s_QueueLock);
            if (actions->GetCount() == 0)
                return;
            next = actions->Get(0);
            actions->RemoveAt(0);
        }
        if (next != nullptr)
            next->Invoke();
    }
}

PlatformDetailsService* PlatformDetailsService::Create()
{
    auto* s = Managed::New<PlatformDetailsService>();
    s->details = PlatformDetails::Load(kPrefix);
    s->saveEnabled = true;
    Instance = s;
    return s;
}

void PlatformDetailsService::add_DetailsChanged(DetailsCallback* handler) { Managed::EventAdd(DetailsChanged, handler); }
void PlatformDetailsService::remove_DetailsChanged(DetailsCallback* handler) { Managed::EventRemove(DetailsChanged, handler); }

void PlatformDetailsService::SetReportEnabled(bool value)
{
    reportEnabled = value;
    Refresh();
}

void PlatformDetailsService::Refresh()
{
    if (details != nullptr)
        Apply(details, false);
    else
        Fetch();
}

void PlatformDetailsService::Fetch()
{
    if (provider != nullptr)
        return;
    const int32_t code = VivovEngine::Application::platform();
    if (code >= 0 && code <= 16 && ((0x10081 >> code) & 1) != 0)
        provider = SimulatedDetailsProvider::Create();
    else
        provider = Managed::New<NullDetailsProvider>();
    if (!VivovEngine::Object::op_Implicit(queueObject))
    {
        queueObject = VivovEngine::GameObject::Create(String::New(kQueueObjectName));
        queueObject->AddComponent<MainThreadQueue>();
    }
    provider->Fetch(DetailsCallback::Create(this, &PlatformDetailsService::OnProviderResult));
}

namespace
{
// The queued step of one provider answer.
class ApplyStep : public Managed::ManagedObject
{
public:
    PlatformDetailsService* service = nullptr;
    PlatformDetails* result = nullptr;
    void Run() { service->Apply(result, true); }
};
} // namespace

void PlatformDetailsService::OnProviderResult(PlatformDetails* result)
{
    auto* step = Managed::New<ApplyStep>();
    step->service = this;
    step->result = result;
    MainThreadQueue::Enqueue(MainThreadQueue::Action::Create(step, &ApplyStep::Run));
}

void PlatformDetailsService::Apply(PlatformDetails* result, bool save)
{
    details = result;
    if (reportEnabled)
    {
        std::string failure;
        if (!Report(result, failure))
            VivovEngine::Debug::LogError(("Could not report the platform details: " + failure).c_str());
    }
    if (DetailsChanged != nullptr)
        DetailsChanged->Invoke(result);
    if (save && saveEnabled && Managed::IsInstanceOf(provider, Managed::ManagedClassOf<SimulatedDetailsProvider>::Get()) == nullptr)
        PlatformDetails::Save(result, kPrefix);
}

void RegisterPlatformDetailsClasses(Managed::Image* image)
{
    Managed::DefineClass<PlatformDetails>(image, "", "PlatformDetails")
        .Field("queryText", &PlatformDetails::queryText)
        .Field("flag", &PlatformDetails::flag)
        .Field("errorFlag", &PlatformDetails::errorFlag)
        .Field("errorText", &PlatformDetails::errorText);
    Managed::DefineClass<DetailsProvider>(image, "", "DetailsProvider").Abstract();
    Managed::DefineClass<NullDetailsProvider>(image, "", "NullDetailsProvider");
    Managed::DefineClass<SimulatedDetailsProvider>(image, "", "SimulatedDetailsProvider")
        .StaticMethod("Simulate", &SimulatedDetailsProvider::Simulate);
    Managed::DefineClass<MainThreadQueue>(image, "", "MainThreadQueue")
        .Constructor(&MainThreadQueue::Construct)
        .Method("Awake", &MainThreadQueue::Awake)
        .Method("Update", &MainThreadQueue::Update);
    Managed::DefineClass<PlatformDetailsService>(image, "", "PlatformDetailsService")
        .StaticMethod("Create", &PlatformDetailsService::Create)
        .Method("SetReportEnabled", &PlatformDetailsService::SetReportEnabled)
        .Method("Refresh", &PlatformDetailsService::Refresh);
    Managed::DefineClass<ApplyStep>(image, "", "PlatformDetailsService/ApplyStep");
}
} // namespace GameServices
