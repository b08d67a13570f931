// Message registry numbering, per-class handler tables and the supported-messages bit matrix.

#include "Runtime/BaseClasses/MessageHandler.h"

#include <algorithm>
#include <cstring>

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/OpenHashMap.h"
#include "Runtime/Utilities/Word.h"

MessageArgument MessageArgument::FromInt(int32_t v)
{
    MessageArgument a;
    a.type = &NativeType::Int;
    a.data.raw = 0;
    a.data.intValue = v;
    return a;
}

MessageArgument MessageArgument::FromFloat(float v)
{
    MessageArgument a;
    a.type = &NativeType::Float;
    a.data.raw = 0;
    a.data.floatValue = v;
    return a;
}

MessageArgument MessageArgument::FromBool(bool v)
{
    MessageArgument a;
    a.type = &NativeType::Bool;
    a.data.raw = 0;
    a.data.boolValue = v;
    return a;
}

// ---- class tables ----

bool ClassMessageTable::HasHandler(int messageID, const MessageIdentifier& identifier) const
{
    if (static_cast<size_t>(messageID) < handlers.size() && handlers[messageID] != nullptr)
        return true;
    if (generalHandler != nullptr)
        return identifier.HasOption(MessageIdentifier::kSendToScripts);
    return false;
}

bool ClassMessageTable::WillHandle(Object* receiver, int messageID, const MessageIdentifier& identifier) const
{
    if (static_cast<size_t>(messageID) < handlers.size() && handlers[messageID] != nullptr)
        return true;
    if (generalHandler != nullptr && identifier.HasOption(MessageIdentifier::kSendToScripts))
    {
        if (canHandle == nullptr)
            return true;
        MessageArgument empty;
        return canHandle(receiver, messageID, empty, identifier);
    }
    return false;
}

void ClassMessageTable::Dispatch(Object* receiver, int messageID, MessageArgument& argument) const
{
    if (static_cast<size_t>(messageID) < handlers.size() && handlers[messageID] != nullptr)
        handlers[messageID](receiver, messageID, argument);
    else if (generalHandler != nullptr)
        generalHandler(receiver, messageID, argument);
}

void ClassMessageTable::InheritFromBase(const ClassMessageTable& base)
{
    size_t n = std::max(handlers.size(), base.handlers.size());
    handlers.resize_initialized(n, nullptr);
    parameterTypes.resize_initialized(n, nullptr);
    for (size_t i = 0; i < base.handlers.size(); ++i)
    {
        if (handlers[i] == nullptr && base.handlers[i] != nullptr)
        {
            handlers[i] = base.handlers[i];
            parameterTypes[i] = base.parameterTypes[i];
        }
    }
    if (generalHandler == nullptr)
        generalHandler = base.generalHandler;
}

// ---- handler ----

MessageHandler::MessageHandler() = default;

MessageHandler::~MessageHandler()
{
    Cleanup();
}

void MessageHandler::Initialize(const TypeRecord* rootType)
{
    MessageRegistry* registry = GetMessageRegistry();
    if (registry == nullptr)
    {
        ErrorString("The message registry does not exist: message identifiers were not registered at start-up.");
        m_RootType = rootType;
        return;
    }
    Initialize(rootType, *registry);
    int bit3 = 0;
    for (const MessageIdentifier* id : *registry)
        if (id->HasOption(MessageIdentifier::kSupportedMessagesMask))
            ++bit3;
    SetSupportedMessagesMaskCount(bit3);
}

namespace
{
bool SameText(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr)
        return a == b;
    return std::strcmp(a, b) == 0;
}
} // namespace

void MessageHandler::Initialize(const TypeRecord* rootType, MessageRegistry& registry)
{
    m_RootType = rootType;
    m_Registry = &registry;

    // Conflicting declarations are reported; both identifiers stay and get their own IDs.
    OpenHashMap<const char*, MessageIdentifier*> firstByName(kMemTempAlloc);
    for (MessageIdentifier* id : registry)
    {
        auto inserted = firstByName.insert(id->messageName, id);
        if (inserted.second)
            continue;
        const MessageIdentifier* first = inserted.first->second;
        if (first->parameterType != id->parameterType)
        {
            core::string text = core::string("There are conflicting definitions of the message: ") + id->messageName +
                                ". The parameter of one message has to be the same across all definitions of that message.";
            ErrorString(text.c_str());
        }
        if (!SameText(first->scriptParameterClassName, id->scriptParameterClassName))
        {
            core::string text = core::string("There are conflicting definitions of the message: ") + id->messageName +
                                ". The parameter of one message has to be the same across all definitions of that message.";
            ErrorString(text.c_str());
        }
        if (first->options != id->options)
        {
            core::string text = core::string("There are conflicting options of the message: ") + id->messageName;
            ErrorString(text.c_str());
        }
    }

    std::stable_sort(registry.begin(), registry.end(), [](const MessageIdentifier* a, const MessageIdentifier* b) {
        bool aFirst = a->HasOption(MessageIdentifier::kSupportedMessagesMask);
        bool bFirst = b->HasOption(MessageIdentifier::kSupportedMessagesMask);
        if (aFirst != bFirst)
            return aFirst;
        return std::strcmp(a->messageName, b->messageName) < 0;
    });
    for (size_t i = 0; i < registry.size(); ++i)
        registry[i]->messageID = static_cast<int32_t>(i);
}

void MessageHandler::GrowClassTables(uint32_t typeIndex)
{
    uint32_t last = typeIndex;
    if (m_RootType != nullptr && m_RootType->typeIndex != kTypeIndexUnassigned && m_RootType->descendantCount > 0)
        last = std::max(last, m_RootType->typeIndex + m_RootType->descendantCount - 1);
    if (m_Classes.size() < last + 1)
        m_Classes.resize_initialized(last + 1);
}

void MessageHandler::SetMessageHandler(const TypeRecord* type, const MessageIdentifier& identifier, MessageHandlerFunc handler,
                                       const TypeRecord* parameterType)
{
    if (type == nullptr || type->typeIndex == kTypeIndexUnassigned || identifier.messageID < 0)
    {
        ErrorString("A message handler was registered before type indices or message IDs were assigned.");
        return;
    }
    GrowClassTables(type->typeIndex);
    ClassMessageTable& table = m_Classes[type->typeIndex];
    size_t id = static_cast<size_t>(identifier.messageID);
    if (table.handlers.size() < id + 1)
    {
        table.handlers.resize_initialized(id + 1, nullptr);
        table.parameterTypes.resize_initialized(id + 1, nullptr);
    }
    table.handlers[id] = handler;
    table.parameterTypes[id] = parameterType;
}

void MessageHandler::SetGeneralMessageHandler(const TypeRecord* type, MessageHandlerFunc handler, CanHandleMessageFunc canHandle)
{
    if (type == nullptr || type->typeIndex == kTypeIndexUnassigned)
    {
        ErrorString("A general message handler was registered before type indices were assigned.");
        return;
    }
    GrowClassTables(type->typeIndex);
    ClassMessageTable& table = m_Classes[type->typeIndex];
    table.generalHandler = handler;
    table.canHandle = canHandle;
}

void MessageHandler::BuildSupportTable()
{
    if (m_RootType != nullptr && m_RootType->typeIndex != kTypeIndexUnassigned && !m_Classes.empty())
        GrowClassTables(m_RootType->typeIndex);

    // 1. Inheritance: every class takes what it lacks from its ancestors, nearest first.
    for (uint32_t i = 0; i < m_Classes.size(); ++i)
    {
        const TypeRecord* type = GetTypeByIndex(i);
        if (type == nullptr)
            continue;
        for (const TypeRecord* base = type->base; base != nullptr; base = base->base)
        {
            if (base->typeIndex < m_Classes.size())
                m_Classes[i].InheritFromBase(m_Classes[base->typeIndex]);
        }
    }

    // 2. Size the matrix.
    m_ClassCount = static_cast<uint32_t>(m_Classes.size());
    m_MessageCount = m_Registry != nullptr ? static_cast<uint32_t>(m_Registry->size()) : 0;
    uint64_t bits = static_cast<uint64_t>(m_ClassCount) * m_MessageCount;
    m_SupportedBits.clear();
    m_SupportedBits.resize_initialized(static_cast<size_t>((bits + 31) / 32), 0u);

    // 3. Fill it, refusing handlers whose parameter type does not match the message's.
    for (uint32_t c = 0; c < m_ClassCount; ++c)
    {
        const ClassMessageTable& table = m_Classes[c];
        for (uint32_t m = 0; m < m_MessageCount; ++m)
        {
            const MessageIdentifier& identifier = *(*m_Registry)[m];
            bool handled = table.HasHandler(static_cast<int>(m), identifier);
            if (handled && m < table.handlers.size() && table.handlers[m] != nullptr)
            {
                const TypeRecord* expects = table.parameterTypes[m];
                if (expects != nullptr && expects != identifier.parameterType)
                {
                    char buffer[4096];
                    FormatBuffer(buffer, sizeof(buffer),
                                 "The message: %s in the class with type index: %d uses a parameter type that is different from the message's parameter type: %s != %s.",
                                 identifier.messageName, static_cast<int>(c), expects->className,
                                 identifier.parameterType != nullptr ? identifier.parameterType->className : "null");
                    ErrorString(buffer);
                    handled = false;
                }
            }
            if (handled)
            {
                uint64_t bit = c + static_cast<uint64_t>(m_ClassCount) * m;
                m_SupportedBits[bit >> 5] |= 1u << (bit & 31);
            }
        }
    }
}

bool MessageHandler::ReceiverHandlesMessage(Object* receiver, uint32_t classIndex, const MessageIdentifier& identifier) const
{
    if (classIndex >= m_Classes.size() || identifier.messageID < 0)
        return false;
    return m_Classes[classIndex].WillHandle(receiver, identifier.messageID, identifier);
}

void MessageHandler::DispatchMessage(Object* receiver, uint32_t classIndex, int messageID, MessageArgument& argument) const
{
    if (classIndex >= m_Classes.size() || messageID < 0)
        return;
    m_Classes[classIndex].Dispatch(receiver, messageID, argument);
}

const MessageIdentifier* MessageHandler::IdentifierForID(int messageID) const
{
    if (m_Registry == nullptr || messageID < 0 || static_cast<size_t>(messageID) >= m_Registry->size())
        return nullptr;
    return (*m_Registry)[messageID];
}

void MessageHandler::Cleanup()
{
    m_RootType = nullptr;
    m_SupportedBits.clear_dealloc();
    m_Classes.clear_dealloc();
    m_ClassCount = 0;
    m_MessageCount = 0;
}

namespace
{
LazyStaticObject<MessageHandler>& MessageHandlerHolder()
{
    static LazyStaticObject<MessageHandler> s_Holder(kMemPermanent, 0);
    return s_Holder;
}
} // namespace

void RegisterMessageHandlerStaticInit()
{
    MessageHandlerHolder();
}

MessageHandler& GetMessageHandler()
{
    return *MessageHandlerHolder().Get();
}
