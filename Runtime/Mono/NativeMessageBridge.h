#pragma once
// Text messages that native plug-ins send to named scene objects. Any thread may queue a message;
// once per frame the main thread delivers the queue by calling the named method on every script
// component of the named game object ("PostLateUpdate" / "ProcessWebSendMessages").

#include <cstdint>
#include <mutex>
#include <vector>

#include "Runtime/Scripting/ScriptingRuntime.h"

// An owned copy of a text (null and length 0 for the empty text).
class NativeString
{
public:
    NativeString() = default;
    // length -1: up to the terminating NUL.
    NativeString(const char* text, int32_t length);
    NativeString(const NativeString& other);
    NativeString& operator=(const NativeString& other);
    ~NativeString();
    const char* c_str() const { return m_Text != nullptr ? m_Text : ""; }
    int32_t Length() const { return m_Length; }

private:
    int32_t m_Length = 0;
    char* m_Text = nullptr;
};

struct NativeMessageValue
{
    enum Type : int32_t
    {
        kNothing = 1,
        kInteger = 2,
        kFloat = 3,
        kString = 4,
        kArray = 5,
    };
    int32_t type = kNothing;
    int32_t integer = 0;
    float number = 0.0f;
    NativeString string;
    std::vector<NativeMessageValue> array;
};

struct NativeMessage
{
    NativeString objectName;
    NativeString methodName;
    NativeMessageValue argument;
};

struct NativeMessageQueue
{
    std::recursive_mutex mutex;
    std::vector<NativeMessage> messages;
};

// Any thread; a null text is refused with an error.
void QueueNativeMessage(const char* objectName, const char* methodName, const char* message);
NativeMessageQueue& GetNativeMessageQueue();
// Main thread: delivers every queued message (also those the main thread queues meanwhile) and
// empties the queue.
void SendMessageToObject(NativeMessageQueue& queue);
// The player loop's entry: SendMessageToObject of the process queue, then the release of coroutine
// records whose script handles were finalized off the main thread.
void DeliverQueuedNativeMessages();
// Int32, Single, String or object[] of converted elements; deeper than 10 levels gives null.
Scripting::ObjectPtr NativeMessageValueToScriptObject(const NativeMessageValue& value);
