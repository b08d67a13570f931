// The declared messages and the message registry.

#include "Runtime/BaseClasses/MessageIdentifier.h"

#include "Runtime/Allocator/MemoryMacros.h"

#define DO_MESSAGE(token, name, options, type, scriptClass) MessageIdentifier token(name, options, type, scriptClass);
#include "Runtime/BaseClasses/MessageIdentifiers.def"
#undef DO_MESSAGE

namespace
{
MessageRegistry* g_MessageRegistry = nullptr;
int g_SupportedMessagesMaskCount = 0;

void CreateMessageRegistry(void*)
{
    if (g_MessageRegistry == nullptr)
        g_MessageRegistry = VIVOV_NEW(MessageRegistry, kMemPermanent, kMemDynamicArray);
}

void DestroyMessageRegistry(void*)
{
    VIVOV_DELETE(g_MessageRegistry, kMemPermanent);
    g_MessageRegistry = nullptr;
    g_SupportedMessagesMaskCount = 0;
}

void AppendIdentifier(void* userData)
{
    CreateMessageRegistry(nullptr);
    g_MessageRegistry->push_back(static_cast<MessageIdentifier*>(userData));
}
} // namespace

void MessageIdentifier::AddToStartup()
{
    if (!startupNode.linked)
        StaticInitCallbacks::Add(&startupNode, &AppendIdentifier, nullptr, 0, this);
}

void MessageIdentifier::RemoveFromStartup()
{
    if (startupNode.linked)
        StaticInitCallbacks::Remove(&startupNode);
}

MessageRegistry* GetMessageRegistry()
{
    return g_MessageRegistry;
}

int GetSupportedMessagesMaskCount()
{
    return g_SupportedMessagesMaskCount;
}

void SetSupportedMessagesMaskCount(int count)
{
    g_SupportedMessagesMaskCount = count;
}

void RegisterMessageStaticInit()
{
    static StaticInitRecord s_RegistryRecord;
    StaticInitCallbacks::Add(&s_RegistryRecord, &CreateMessageRegistry, &DestroyMessageRegistry, -1, nullptr);
    extern void RegisterMessageHandlerStaticInit();
    RegisterMessageHandlerStaticInit();
#define DO_MESSAGE(token, name, options, type, scriptClass) token.AddToStartup();
#include "Runtime/BaseClasses/MessageIdentifiers.def"
#undef DO_MESSAGE
}
