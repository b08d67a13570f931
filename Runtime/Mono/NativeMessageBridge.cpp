#include "Runtime/Mono/NativeMessageBridge.h"

#include <cstring>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Transform/Transform.h"
#include "platform/managed/Corlib.h"
#include "platform/managed/Runtime.h"

NativeString::NativeString(const char* text, int32_t length)
{
    if (text == nullptr)
        return;
    const size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
    if (n == 0)
        return;
    m_Text = new char[n + 1];
    std::memcpy(m_Text, text, n);
    m_Text[n] = 0;
    m_Length = static_cast<int32_t>(n);
}

NativeString::NativeString(const NativeString& other) : NativeString(other.m_Text, other.m_Length)
{
}

NativeString& NativeString::operator=(const NativeString& other)
{
    if (this != &other)
    {
        NativeString copy(other);
        std::swap(m_Length, copy.m_Length);
        std::swap(m_Text, copy.m_Text);
    }
    return *this;
}

NativeString::~NativeString()
{
    delete[] m_Text;
}

NativeMessageQueue& GetNativeMessageQueue()
{
    static NativeMessageQueue* s_Queue = new NativeMessageQueue();
    return *s_Queue;
}

void QueueNativeMessage(const char* objectName, const char* methodName, const char* message)
{
    if (message == nullptr)
    {
        ErrorString("QueueNativeMessage: the message text must not be null");
        return;
    }
    NativeMessage m;
    m.objectName = NativeString(objectName, -1);
    m.methodName = NativeString(methodName, -1);
    m.argument.type = NativeMessageValue::kString;
    m.argument.string = NativeString(message, -1);
    m.argument.integer = -1;
    m.argument.number = -1.0f;
    NativeMessageQueue& queue = GetNativeMessageQueue();
    std::lock_guard<std::recursive_mutex> lock(queue.mutex);
    queue.messages.push_back(m);
}

namespace
{
int g_ConversionDepth = 0;

struct DepthScope
{
    DepthScope() { ++g_ConversionDepth; }
    ~DepthScope() { --g_ConversionDepth; }
};
} // namespace

Scripting::ObjectPtr NativeMessageValueToScriptObject(const NativeMessageValue& value)
{
    DepthScope depth;
    if (g_ConversionDepth > 10)
        return nullptr;
    const Managed::CorlibClasses& corlib = Managed::GetCorlibClasses();
    switch (value.type)
    {
        case NativeMessageValue::kInteger:
            return Managed::BoxValue(corlib.int32, &value.integer);
        case NativeMessageValue::kFloat:
            return Managed::BoxValue(corlib.single, &value.number);
        case NativeMessageValue::kString:
            return ScriptingStringNewLength(value.string.c_str(), static_cast<size_t>(value.string.Length()));
        case NativeMessageValue::kArray:
        {
            Scripting::ArrayPtr array = ScriptingArrayNew(corlib.object, sizeof(void*), static_cast<uint32_t>(value.array.size()));
            for (size_t i = 0; i < value.array.size(); ++i)
                ScriptingArraySetObject(array, static_cast<int32_t>(i), NativeMessageValueToScriptObject(value.array[i]));
            return array;
        }
        default:
            return nullptr;
    }
}

void SendMessageToObject(NativeMessageQueue& queue)
{
    std::lock_guard<std::recursive_mutex> lock(queue.mutex);
    for (size_t i = 0; i < queue.messages.size(); ++i)
    {
        // Copied: a method may queue more messages, which moves the array.
        const NativeMessage message = queue.messages[i];
        Transform* t = FindActiveTransformWithPath(message.objectName.c_str());
        GameObject* go = t != nullptr ? t->GetGameObject() : nullptr;
        if (go == nullptr)
        {
            PrintConsole("SendMessage: object %s not found!\n", message.objectName.c_str());
            continue;
        }
        Scripting::ObjectPtr argument = NativeMessageValueToScriptObject(message.argument);
        if (!SendMessageToBehaviours(*go, message.methodName.c_str(), argument))
            PrintConsole("SendMessage: object %s does not have receiver for function %s!\n", message.objectName.c_str(),
                         message.methodName.c_str());
    }
    queue.messages.clear();
}

void DeliverQueuedNativeMessages()
{
    SendMessageToObject(GetNativeMessageQueue());
    // The player's once-per-frame script entry also frees the coroutine records whose handles the
    // collector finalized on its own thread since the last frame.
    Coroutine::ReleaseFinalizedRecords();
}
