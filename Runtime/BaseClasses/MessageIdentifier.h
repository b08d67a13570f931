#pragma once
// A message declared once by the engine: a name, an argument type and option bits. At start-up
// every declared identifier enters the message registry, which gives each a dense message ID.

#include <cstdint>

#include "Runtime/BaseClasses/NativeTypes.h"
#include "Runtime/Utilities/StaticInit.h"
#include "Runtime/Utilities/dynamic_array.h"

class MessageIdentifier
{
public:
    enum Options : uint32_t
    {
        kNoOptions = 0,
        kSendToScripts = 1,           // script components may receive it
        kDontSendToDisabled = 4,      // the script dispatcher skips disabled behaviours
        kSupportedMessagesMask = 8,   // numbered first; part of a component's supported-messages mask
    };

    constexpr MessageIdentifier(const char* name, uint32_t options, const TypeRecord* parameterType = nullptr,
                                const char* scriptParameterClassName = nullptr)
        : messageName(name)
        , scriptParameterClassName(scriptParameterClassName)
        , parameterType(parameterType)
        , options(options)
    {
    }
    ~MessageIdentifier() { RemoveFromStartup(); }
    MessageIdentifier(const MessageIdentifier&) = delete;
    MessageIdentifier& operator=(const MessageIdentifier&) = delete;

    // Links the start-up node (order 0) that appends this identifier to the registry.
    void AddToStartup();
    void RemoveFromStartup();

    bool HasOption(uint32_t bits) const { return (options & bits) == bits; }

    const char* messageName;
    const char* scriptParameterClassName;
    const TypeRecord* parameterType;
    uint32_t options;
    int32_t messageID = -1;
    StaticInitRecord startupNode;
};

// The engine's declared messages (kOnTriggerEnter, kOnDidAddComponent, ...).
#define DO_MESSAGE(token, name, options, type, scriptClass) extern MessageIdentifier token;
#include "Runtime/BaseClasses/MessageIdentifiers.def"
#undef DO_MESSAGE

typedef dynamic_array<MessageIdentifier*> MessageRegistry;

// The registry in start-up order until MessageHandler::Initialize sorts and numbers it. Null outside
// the start-up/shutdown window.
MessageRegistry* GetMessageRegistry();
// Number of identifiers with option 8 (they have the lowest IDs).
int GetSupportedMessagesMaskCount();
void SetSupportedMessagesMaskCount(int count);

// Adds the registry's start-up record (order -1), the message handler's and every declared
// identifier's node (order 0), in declaration order. Call before StaticInitCallbacks::ExecuteInitializations.
void RegisterMessageStaticInit();
