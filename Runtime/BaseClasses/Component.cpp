// Vivov::Component: the owner link, the default component operations and the back-reference repair.

#include "Runtime/BaseClasses/Component.h"

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace Vivov
{
void Component::SetEnabled(bool enabled)
{
    (void)enabled;
    WarningStringObject(FormatString("Component of class '%s' does not support SetEnabled calls. Do not call SetEnabled on this class.",
                                     GetType()->GetName()).c_str(),
                        GetInstanceID());
}

void Component::CheckConsistency()
{
    Super::CheckConsistency();
    if (m_GameObject == nullptr)
        return;
    if (m_GameObject->GetComponentIndex(this) != -1)
        return;
    ErrorStringObject(FormatString("CheckConsistency: GameObject does not reference component %s. Fixing.", GetType()->GetName()).c_str(),
                      m_GameObject->GetInstanceID());
    m_GameObject->GetComponentContainerInternal().push_back(ComponentPair(GetTypeIndex(), this));
    m_GameObject->Attach(this);
}

const char* Component::GetName() const
{
    if (m_GameObject != nullptr)
        return m_GameObject->GetName();
    return GetType()->GetName();
}

void Component::SetName(const char* name)
{
    if (m_GameObject != nullptr)
        m_GameObject->SetName(name);
}

int32_t Component::GetGameObjectInstanceID() const
{
    return m_GameObject != nullptr ? m_GameObject->GetInstanceID() : 0;
}

void Component::SendMessageAny(const MessageIdentifier& message, MessageArgument& argument)
{
    if (m_GameObject != nullptr)
        m_GameObject->SendMessageAny(message, argument);
}
} // namespace Vivov

void SendMessageToObject(Object* object, const MessageIdentifier& message, MessageArgument& argument)
{
    if (object == nullptr)
        return;
    MessageHandler& handler = GetMessageHandler();
    const uint32_t classIndex = object->GetTypeIndex();
    if (handler.ClassHandlesMessage(classIndex, message))
        handler.DispatchMessage(object, classIndex, message.messageID, argument);
}
