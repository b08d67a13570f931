#pragma once
// StatusPanel: a menu component that asks the platform details service for its record and shows
// the record's values in six texts; its request button stays off until the service answers. Main
// thread only.

#include "scripting/engine/MonoBehaviour.h"

namespace VivovEngine::UI
{
class Selectable;
class Text;
} // namespace VivovEngine::UI

namespace GameServices
{
class PlatformDetails;
}

namespace GameFramework
{
class StatusPanel : public VivovEngine::MonoBehaviour
{
public:
    using Super = VivovEngine::MonoBehaviour;

    VivovEngine::UI::Text* FirstText = nullptr;
    VivovEngine::UI::Text* FlagText = nullptr;
    VivovEngine::UI::Text* FirstDateText = nullptr;
    VivovEngine::UI::Text* SecondDateText = nullptr;
    VivovEngine::UI::Text* ErrorText = nullptr;
    VivovEngine::UI::Text* ErrorFlagText = nullptr;
    VivovEngine::UI::Selectable* RequestButton = nullptr;

    // The date form both date texts use.
    static constexpr const char* kDateFormat = "yyyy-MM-dd HH:mm:ss";

    void ClearTexts();
    // Turns the button off, listens for the record (once more per call) and asks the service for
    // it without reporting. The service is made when none exists yet.
    void Request();
    // Button on again; the text, flag and dates, or (for an error record) a warning and the error
    // text and flag. The other texts keep what they showed.
    void OnStatus(GameServices::PlatformDetails* details);
};

void RegisterStatusPanelClass(Managed::Image* image);
} // namespace GameFramework
