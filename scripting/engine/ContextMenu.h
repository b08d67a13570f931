#pragma once
// Script-side types of the core module that make no engine calls: the ContextMenu attribute game
// scripts put on their methods, the ExtensionOfNativeClass marker, the empty method the engine
// requires to exist (LowerResBlitTexture), and the two exceptions the game raises when a component
// or a reference it needs is missing (result code 0x80004003, as VivovException).

#include <cstdint>

#include "platform/managed/Corlib.h"
#include "platform/managed/Exceptions.h"

namespace Managed
{
class Image;
}

namespace VivovEngine
{
class ContextMenu : public Managed::AttributeObject
{
public:
    using Super = Managed::AttributeObject;
    static constexpr int32_t kDefaultPriority = 1000000;

    Managed::String* menuItem = nullptr;
    bool validate = false;
    int32_t priority = kDefaultPriority;

    static ContextMenu* Create(Managed::String* itemName) { return Create(itemName, false, kDefaultPriority); }
    static ContextMenu* Create(Managed::String* itemName, bool isValidateFunction)
    {
        return Create(itemName, isValidateFunction, kDefaultPriority);
    }
    static ContextMenu* Create(Managed::String* itemName, bool isValidateFunction, int32_t priority);
};

class ExtensionOfNativeClassAttribute : public Managed::AttributeObject
{
public:
    using Super = Managed::AttributeObject;
};

class LowerResBlitTexture : public Managed::ManagedObject
{
public:
    void LowerResBlitTextureDontStripMe() {}
};

// The message of the two exceptions made without one.
inline constexpr const char* kAbsentExceptionDefaultMessage = "A required engine object is missing.";

class AbsentComponentException : public Managed::Exception
{
public:
    using Super = Managed::Exception;
    AbsentComponentException();
    static AbsentComponentException* Create(const char* message = nullptr);
};

class AbsentReferenceException : public Managed::Exception
{
public:
    using Super = Managed::Exception;
    AbsentReferenceException();
    static AbsentReferenceException* Create();
};

void RegisterContextMenuClasses(Managed::Image* image);
} // namespace VivovEngine
