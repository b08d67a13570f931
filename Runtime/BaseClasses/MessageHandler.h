#pragma once
// Per-class message handlers with inheritance, resolved once into a bit matrix (class x message) so
// that sending to a component that does not care costs one bit test.

#include <cstdint>

#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Utilities/dynamic_array.h"

class Object;

// The argument that travels with a message.
struct MessageArgument
{
    const TypeRecord* type = nullptr;
    union
    {
        void* pointer;
        int32_t intValue;
        float floatValue;
        bool boolValue;
        uint64_t raw;
    } data = {nullptr};
    void* scriptingObject = nullptr;

    MessageArgument() = default;
    MessageArgument(const TypeRecord* t, void* p) : type(t) { data.raw = 0; data.pointer = p; }
    static MessageArgument FromInt(int32_t v);
    static MessageArgument FromFloat(float v);
    static MessageArgument FromBool(bool v);
};

typedef void (*MessageHandlerFunc)(Object* receiver, int messageID, MessageArgument& argument);
typedef bool (*CanHandleMessageFunc)(Object* receiver, int messageID, MessageArgument& argument, const MessageIdentifier& identifier);

struct ClassMessageTable
{
    dynamic_array<MessageHandlerFunc> handlers{kMemPermanent};
    dynamic_array<const TypeRecord*> parameterTypes{kMemPermanent};
    MessageHandlerFunc generalHandler = nullptr;
    CanHandleMessageFunc canHandle = nullptr;

    // Used to fill the bit matrix: a specific handler, or option 1 with a general handler.
    bool HasHandler(int messageID, const MessageIdentifier& identifier) const;
    // A specific handler, or (general handler and option 1) what the can-handle check answers.
    bool WillHandle(Object* receiver, int messageID, const MessageIdentifier& identifier) const;
    void Dispatch(Object* receiver, int messageID, MessageArgument& argument) const;
    // Takes every handler (and the general handler) that this table lacks from the base's table.
    void InheritFromBase(const ClassMessageTable& base);
};

class MessageHandler
{
public:
    MessageHandler();
    ~MessageHandler();
    MessageHandler(const MessageHandler&) = delete;
    MessageHandler& operator=(const MessageHandler&) = delete;

    // Validates and numbers the global message registry; root is the type whose index range the
    // tables cover (the engine passes Object).
    void Initialize(const TypeRecord* rootType);
    // The same over the given registry (sorted and numbered in place).
    void Initialize(const TypeRecord* rootType, MessageRegistry& registry);

    void SetMessageHandler(const TypeRecord* type, const MessageIdentifier& identifier, MessageHandlerFunc handler,
                           const TypeRecord* parameterType);
    void SetGeneralMessageHandler(const TypeRecord* type, MessageHandlerFunc handler, CanHandleMessageFunc canHandle);
    // Inheritance, the bit matrix and the parameter check. Handlers registered later are not seen.
    void BuildSupportTable();

    bool ClassHandlesMessage(uint32_t classIndex, const MessageIdentifier& identifier) const
    {
        return ClassHandlesMessageID(classIndex, identifier.messageID);
    }
    bool ClassHandlesMessageID(uint32_t classIndex, int messageID) const
    {
        if (classIndex >= m_ClassCount || messageID < 0 || static_cast<uint32_t>(messageID) >= m_MessageCount)
            return false;
        uint64_t bit = classIndex + static_cast<uint64_t>(m_ClassCount) * static_cast<uint32_t>(messageID);
        return (m_SupportedBits[bit >> 5] & (1u << (bit & 31))) != 0;
    }
    bool ReceiverHandlesMessage(Object* receiver, uint32_t classIndex, const MessageIdentifier& identifier) const;
    // Calls the class's handler for the message, else its general handler. Send only after a true
    // ClassHandlesMessage.
    void DispatchMessage(Object* receiver, uint32_t classIndex, int messageID, MessageArgument& argument) const;
    const MessageIdentifier* IdentifierForID(int messageID) const;
    void Cleanup();

    uint32_t GetClassCount() const { return m_ClassCount; }
    uint32_t GetMessageCount() const { return m_MessageCount; }
    const TypeRecord* GetRootType() const { return m_RootType; }

private:
    void GrowClassTables(uint32_t typeIndex);

    const TypeRecord* m_RootType = nullptr;
    dynamic_array<uint32_t> m_SupportedBits{kMemPermanent};
    dynamic_array<ClassMessageTable> m_Classes{kMemPermanent};
    uint32_t m_ClassCount = 0;
    uint32_t m_MessageCount = 0;
    MessageRegistry* m_Registry = nullptr;
};

// The engine's message handler (built by the start-up run).
MessageHandler& GetMessageHandler();
