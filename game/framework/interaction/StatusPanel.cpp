#include "game/framework/interaction/StatusPanel.h"

#include <chrono>
#include <cstdio>

#include "game/services/core/PlatformDetails.h"
#include "platform/managed/Registration.h"
#include "scripting/engine/Debug.h"
#include "scripting/engine/UI/Selectable.h"

using Managed::String;

namespace GameFramework
{
namespace
{
String* FlagString(bool value) { return String::New(value ? "True" : "False"); }

// The panel's one date form (yyyy-MM-dd HH:mm:ss) of the date as it is stored.
String* DateString(VivovEngine::DateTime date)
{
    constexpr int64_t kTicksPerSecond = 10'000'000;
    constexpr int64_t kSecondsPerDay = 86'400;
    const int64_t seconds = date.Ticks() / kTicksPerSecond;
    // Days from 0001-01-01 moved onto the civil calendar of the standard library (from 1970).
    constexpr int64_t kDaysTo1970 = 719'162;
    const std::chrono::sys_days day{std::chrono::days(seconds / kSecondsPerDay - kDaysTo1970)};
    const std::chrono::year_month_day ymd{day};
    const int64_t inDay = seconds % kSecondsPerDay;
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d", static_cast<int>(ymd.year()),
                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()), static_cast<int>(inDay / 3600),
                  static_cast<int>(inDay / 60 % 60), static_cast<int>(inDay % 60));
    return String::New(text);
}

void Show(VivovEngine::UI::Text* target, String* text) { Managed::CheckNotNull(target)->set_text(text); }
} // namespace

void StatusPanel::ClearTexts()
{
    String* empty = String::New("");
    for (VivovEngine::UI::Text* t : {FirstText, FlagText, FirstDateText, SecondDateText, ErrorText, ErrorFlagText})
        Show(t, empty);
}

void StatusPanel::Request()
{
    Managed::CheckNotNull(RequestButton)->set_interactable(false);
    GameServices::PlatformDetailsService* service = GameServices::PlatformDetailsService::Instance;
    if (service == nullptr)
        service = GameServices::PlatformDetailsService::Create();
    service->add_DetailsChanged(GameServices::DetailsCallback::Create(this, &StatusPanel::OnStatus));
    service->SetReportEnabled(false);
}

void StatusPanel::OnStatus(GameServices::PlatformDetails* details)
{
    Managed::CheckNotNull(RequestButton)->set_interactable(true);
    Managed::CheckNotNull(details);
    if (!details->IsError())
    {
        Show(FirstText, details->queryText);
        Show(FlagText, FlagString(details->flag));
        Show(FirstDateText, DateString(details->firstTime));
        Show(SecondDateText, DateString(details->secondTime));
        return;
    }
    auto args = Managed::ArrayOf<Managed::ManagedObject*>::New(2);
    (*args)[0] = details->errorText;
    (*args)[1] = FlagString(details->errorFlag);
    VivovEngine::Debug::LogWarningFormat(this, String::New("Status request failed: {0} (flag {1})"), args);
    Show(ErrorText, details->errorText);
    Show(ErrorFlagText, FlagString(details->errorFlag));
}

void RegisterStatusPanelClass(Managed::Image* image)
{
    Managed::DefineClass<StatusPanel>(image, "", "StatusPanel")
        .Field("FirstText", &StatusPanel::FirstText)
        .Field("FlagText", &StatusPanel::FlagText)
        .Field("FirstDateText", &StatusPanel::FirstDateText)
        .Field("SecondDateText", &StatusPanel::SecondDateText)
        .Field("ErrorText", &StatusPanel::ErrorText)
        .Field("ErrorFlagText", &StatusPanel::ErrorFlagText)
        .Field("RequestButton", &StatusPanel::RequestButton)
        .Method("ClearTexts", &StatusPanel::ClearTexts)
        .Method("Request", &StatusPanel::Request)
        .Method("OnStatus", &StatusPanel::OnStatus);
}
} // namespace GameFramework
