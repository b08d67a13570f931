#pragma once
// VivovEngine.TouchScreenKeyboard, one on-screen keyboard the host opened for a text field, and
// VivovEngine.Handheld (vibration, full-screen movies). Both forward to internal calls; the
// keyboard adds its argument record, defaults, the selection check and the release of its native
// record.

#include <cstdint>

#include "platform/managed/ManagedObject.h"
#include "scripting/engine/Color.h"

namespace Managed
{
class Image;
}

namespace VivovEngine
{
// The keyboard's constructor arguments as the engine reads them (24 bytes).
struct TouchScreenKeyboard_InternalConstructorHelperArguments
{
    uint32_t keyboardType = 0;
    uint32_t autocorrection = 0;
    uint32_t multiline = 0;
    uint32_t secure = 0;
    uint32_t alert = 0;
    int32_t characterLimit = 0;
};
static_assert(sizeof(TouchScreenKeyboard_InternalConstructorHelperArguments) == 24, "keyboard argument record");

class TouchScreenKeyboard : public Managed::ManagedObject
{
public:
    void* m_Ptr = nullptr;
    bool canGetSelection = false;
    bool canSetSelection = false;

    // Platform codes 8, 11, 31 and 32 have an on-screen keyboard.
    static bool isSupported();
    static TouchScreenKeyboard* Open(Managed::String* text, int32_t keyboardType, bool autocorrection, bool multiline,
                                     bool secure, bool alert, Managed::String* textPlaceholder, int32_t characterLimit);
    // No alert style, an empty placeholder, no character limit.
    static TouchScreenKeyboard* Open(Managed::String* text, int32_t keyboardType, bool autocorrection, bool multiline, bool secure);

    // Releases the native record once.
    void Destroy();
    static void Finalize(TouchScreenKeyboard* keyboard);

    Managed::String* text();
    void set_text(Managed::String* value);
    static void set_hideInput(bool value);
    bool active();
    void set_active(bool value);
    int32_t status();
    void set_characterLimit(int32_t value);
    // (start, length).
    static void GetSelection(int32_t* start, int32_t* length);
    // ArgumentOutOfRangeException unless 0 <= start, 0 <= length and start + length <= text length.
    void SetSelection(int32_t start, int32_t length);
};

struct Handheld
{
    static void Vibrate();
    static bool PlayFullScreenMovie(Managed::String* path, Color bgColor, int32_t controlMode, int32_t scalingMode);
};

void RegisterKeyboardClasses(Managed::Image* image);
} // namespace VivovEngine
