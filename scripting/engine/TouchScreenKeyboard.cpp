// The on-screen keyboard and handheld services.

#include "scripting/engine/TouchScreenKeyboard.h"

#include "platform/managed/Exceptions.h"
#include "platform/managed/Corlib.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"
#include "platform/managed/TypeTraits.h"
#include "scripting/engine/Application.h"
#include "scripting/engine/Bindings.h"

using Managed::String;

namespace VivovEngine
{
bool TouchScreenKeyboard::isSupported()
{
    switch (Application::platform())
    {
        case 8:
        case 11:
        case 31:
        case 32:
            return true;
        default:
            return false;
    }
}

TouchScreenKeyboard* TouchScreenKeyboard::Open(String* text, int32_t keyboardType, bool autocorrection, bool multiline,
                                               bool secure, bool alert, String* textPlaceholder, int32_t characterLimit)
{
    TouchScreenKeyboard* keyboard = Managed::New<TouchScreenKeyboard>();
    TouchScreenKeyboard_InternalConstructorHelperArguments args;
    args.keyboardType = static_cast<uint32_t>(keyboardType);
    args.autocorrection = autocorrection ? 1 : 0;
    args.multiline = multiline ? 1 : 0;
    args.secure = secure ? 1 : 0;
    args.alert = alert ? 1 : 0;
    args.characterLimit = characterLimit;
    keyboard->m_Ptr = Bound<"VivovEngine.TouchScreenKeyboard::TouchScreenKeyboard_InternalConstructorHelper(VivovEngine.TouchScreenKeyboard_InternalConstructorHelperArguments&,System.String,System.String)",
                            void* (*)(TouchScreenKeyboard_InternalConstructorHelperArguments*, String*, String*)>()(&args, text, textPlaceholder);
    return keyboard;
}

TouchScreenKeyboard* TouchScreenKeyboard::Open(String* text, int32_t keyboardType, bool autocorrection, bool multiline, bool secure)
{
    return Open(text, keyboardType, autocorrection, multiline, secure, false, String::Empty(), 0);
}

void TouchScreenKeyboard::Destroy()
{
    // The collector of this runtime has no "skip the finaliser" switch: the finaliser finds the
    // pointer cleared and does nothing.
    if (m_Ptr != nullptr)
    {
        Bound<"VivovEngine.TouchScreenKeyboard::Internal_Destroy(System.IntPtr)", void (*)(void*)>()(m_Ptr);
        m_Ptr = nullptr;
    }
}

void TouchScreenKeyboard::Finalize(TouchScreenKeyboard* keyboard)
{
    keyboard->Destroy();
}

String* TouchScreenKeyboard::text()
{
    return Bound<"VivovEngine.TouchScreenKeyboard::get_text()", String* (*)(TouchScreenKeyboard*)>()(this);
}
void TouchScreenKeyboard::set_text(String* value)
{
    Bound<"VivovEngine.TouchScreenKeyboard::set_text(System.String)", void (*)(TouchScreenKeyboard*, String*)>()(this, value);
}
void TouchScreenKeyboard::set_hideInput(bool value)
{
    Bound<"VivovEngine.TouchScreenKeyboard::set_hideInput(System.Boolean)", void (*)(bool)>()(value);
}
bool TouchScreenKeyboard::active()
{
    return Bound<"VivovEngine.TouchScreenKeyboard::get_active()", bool (*)(TouchScreenKeyboard*)>()(this);
}
void TouchScreenKeyboard::set_active(bool value)
{
    Bound<"VivovEngine.TouchScreenKeyboard::set_active(System.Boolean)", void (*)(TouchScreenKeyboard*, bool)>()(this, value);
}
int32_t TouchScreenKeyboard::status()
{
    return Bound<"VivovEngine.TouchScreenKeyboard::get_status()", int32_t (*)(TouchScreenKeyboard*)>()(this);
}
void TouchScreenKeyboard::set_characterLimit(int32_t value)
{
    Bound<"VivovEngine.TouchScreenKeyboard::set_characterLimit(System.Int32)", void (*)(TouchScreenKeyboard*, int32_t)>()(this, value);
}
void TouchScreenKeyboard::GetSelection(int32_t* start, int32_t* length)
{
    Bound<"VivovEngine.TouchScreenKeyboard::GetSelection(System.Int32&,System.Int32&)", void (*)(int32_t*, int32_t*)>()(start, length);
}

void TouchScreenKeyboard::SetSelection(int32_t start, int32_t length)
{
    const bool inRange = start >= 0 && length >= 0 && start + length <= Managed::CheckNotNull(text())->GetLength();
    if (!inRange)
        Managed::RaiseArgumentOutOfRange("selection", "Selection is out of range.");
    Bound<"VivovEngine.TouchScreenKeyboard::SetSelection(System.Int32,System.Int32)", void (*)(int32_t, int32_t)>()(start, length);
}

void Handheld::Vibrate()
{
    Bound<"VivovEngine.Handheld::Vibrate()", void (*)()>()();
}

bool Handheld::PlayFullScreenMovie(String* path, Color bgColor, int32_t controlMode, int32_t scalingMode)
{
    return Bound<"VivovEngine.Handheld::PlayFullScreenMovie_Bindings_Injected(System.String,VivovEngine.Color&,VivovEngine.FullScreenMovieControlMode,VivovEngine.FullScreenMovieScalingMode)",
                 bool (*)(String*, Color*, int32_t, int32_t)>()(path, &bgColor, controlMode, scalingMode);
}

void RegisterKeyboardClasses(Managed::Image* image)
{
    using namespace Managed;
    DefineValueType<TouchScreenKeyboard_InternalConstructorHelperArguments>(image, "VivovEngine", "TouchScreenKeyboard_InternalConstructorHelperArguments")
        .Field("keyboardType", &TouchScreenKeyboard_InternalConstructorHelperArguments::keyboardType)
        .Field("autocorrection", &TouchScreenKeyboard_InternalConstructorHelperArguments::autocorrection)
        .Field("multiline", &TouchScreenKeyboard_InternalConstructorHelperArguments::multiline)
        .Field("secure", &TouchScreenKeyboard_InternalConstructorHelperArguments::secure)
        .Field("alert", &TouchScreenKeyboard_InternalConstructorHelperArguments::alert)
        .Field("characterLimit", &TouchScreenKeyboard_InternalConstructorHelperArguments::characterLimit);
    DefineClass<TouchScreenKeyboard>(image, "VivovEngine", "TouchScreenKeyboard")
        .Field("m_Ptr", &TouchScreenKeyboard::m_Ptr, kFieldPrivate)
        .Field("canGetSelection", &TouchScreenKeyboard::canGetSelection, kFieldPrivate)
        .Field("canSetSelection", &TouchScreenKeyboard::canSetSelection, kFieldPrivate)
        .Finalizer(&TouchScreenKeyboard::Finalize);
    DefineStubClass(image, "VivovEngine", "Handheld", GetCorlibClasses().object);
}
} // namespace VivovEngine
