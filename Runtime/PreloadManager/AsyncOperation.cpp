#include "Runtime/PreloadManager/AsyncOperation.h"

#include <chrono>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/BaseObject.h"

namespace
{
AsyncOperationScriptingHooks g_Hooks;
}

void SetAsyncOperationScriptingHooks(const AsyncOperationScriptingHooks& hooks)
{
    g_Hooks = hooks;
}

uint64_t GetPreloadTicks()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch()).count());
}

AsyncOperation::AsyncOperation(MemLabelId label) : m_Label(label) {}

AsyncOperation::~AsyncOperation()
{
    if (!m_Wrapper.IsEmpty() && g_Hooks.release != nullptr)
        g_Hooks.release(m_Wrapper);
}

void AsyncOperation::Release()
{
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        MemLabelId label = m_Label;
        this->~AsyncOperation();
        FreeWithLabel(this, label);
    }
}

void AsyncOperation::SetCompletionCallback(CompletionCallback callback, Object* context, void* userData, CleanupCallback cleanup)
{
    m_Completion = callback;
    m_ContextInstanceID = context != nullptr ? context->GetInstanceID() : 0;
    m_UserData = userData;
    m_Cleanup = cleanup;
}

void AsyncOperation::CancelCompletionCallback()
{
    if (m_Completion == nullptr)
        return;
    if (m_Cleanup != nullptr)
        m_Cleanup(m_UserData);
    m_Completion = nullptr;
    m_Cleanup = nullptr;
    m_UserData = nullptr;
    m_ContextInstanceID = 0;
}

void AsyncOperation::InvokeCompletionEvent()
{
    if (m_Completion != nullptr)
    {
        CompletionCallback completion = m_Completion;
        CleanupCallback cleanup = m_Cleanup;
        void* userData = m_UserData;
        m_Completion = nullptr;
        m_Cleanup = nullptr;
        m_UserData = nullptr;
        Object* context = m_ContextInstanceID != 0 ? PPtrDereference(m_ContextInstanceID) : nullptr;
        if (context != nullptr)
            completion(context, userData);
        if (cleanup != nullptr)
            cleanup(userData);
        m_ContextInstanceID = 0;
    }

    void* wrapper = m_Wrapper.cachedObject;
    if (wrapper == nullptr && m_Wrapper.handle != -1 && g_Hooks.resolve != nullptr)
        wrapper = g_Hooks.resolve(m_Wrapper);
    if (wrapper != nullptr)
    {
        if (g_Hooks.invokeCompletionEvent != nullptr)
            g_Hooks.invokeCompletionEvent(wrapper);
        if (g_Hooks.release != nullptr)
            g_Hooks.release(m_Wrapper);
        m_Wrapper = AsyncOperationWrapperHandle();
    }
}
