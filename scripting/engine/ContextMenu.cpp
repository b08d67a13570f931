// The context-menu attribute, the native-class extension marker, the blit hook and the two
// missing-object exceptions.

#include "scripting/engine/ContextMenu.h"

#include "platform/managed/Corlib.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"
#include "platform/managed/TypeTraits.h"
#include "scripting/engine/EngineExceptions.h"

namespace VivovEngine
{
ContextMenu* ContextMenu::Create(Managed::String* itemName, bool isValidateFunction, int32_t priorityValue)
{
    ContextMenu* attribute = Managed::New<ContextMenu>();
    attribute->menuItem = itemName;
    attribute->validate = isValidateFunction;
    attribute->priority = priorityValue;
    return attribute;
}

AbsentComponentException::AbsentComponentException()
{
    SetMessage(Managed::String::New(kAbsentExceptionDefaultMessage));
    SetHResult(kEngineExceptionHResult);
}

AbsentComponentException* AbsentComponentException::Create(const char* message)
{
    AbsentComponentException* e = Managed::New<AbsentComponentException>();
    if (message != nullptr)
        e->SetMessage(Managed::String::New(message));
    return e;
}

AbsentReferenceException::AbsentReferenceException()
{
    SetMessage(Managed::String::New(kAbsentExceptionDefaultMessage));
    SetHResult(kEngineExceptionHResult);
}

AbsentReferenceException* AbsentReferenceException::Create()
{
    return Managed::New<AbsentReferenceException>();
}

void RegisterContextMenuClasses(Managed::Image* image)
{
    using namespace Managed;
    DefineClass<ContextMenu>(image, "VivovEngine", "ContextMenu")
        .Sealed()
        .Field("menuItem", &ContextMenu::menuItem, kFieldPublic | kFieldInitOnly)
        .Field("validate", &ContextMenu::validate, kFieldPublic | kFieldInitOnly)
        .Field("priority", &ContextMenu::priority, kFieldPublic | kFieldInitOnly);
    DefineClass<ExtensionOfNativeClassAttribute>(image, "VivovEngine", "ExtensionOfNativeClassAttribute").Sealed();
    DefineClass<LowerResBlitTexture>(image, "VivovEngine", "LowerResBlitTexture")
        .Method("LowerResBlitTextureDontStripMe", &LowerResBlitTexture::LowerResBlitTextureDontStripMe, kMethodPrivate);
    DefineClass<AbsentComponentException>(image, "VivovEngine", "AbsentComponentException");
    DefineClass<AbsentReferenceException>(image, "VivovEngine", "AbsentReferenceException");
}
} // namespace VivovEngine
