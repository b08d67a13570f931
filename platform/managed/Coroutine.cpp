// Script coroutines over C++20 coroutines with collector-allocated frames.

#include "platform/managed/Coroutine.h"

#include <gc.h>

#include "platform/managed/Corlib.h"
#include "platform/managed/Exceptions.h"
#include "platform/managed/Registration.h"

namespace Managed
{
struct CoroutineAccess
{
    static void DestroyFrame(CoroutineEnumerator* e)
    {
        if (e->m_Handle)
        {
            auto h = e->m_Handle;
            e->m_Handle = nullptr;
            h.destroy();
        }
    }
};

namespace
{
// An abandoned coroutine (stopped before it finished) is destroyed when its enumerator is
// collected, so the destructors of its frame locals still run.
void FinalizeEnumerator(CoroutineEnumerator* e)
{
    CoroutineAccess::DestroyFrame(e);
}
} // namespace

void* ScriptCoroutine::promise_type::operator new(size_t size)
{
    return AllocateManagedMemory(size, false);
}

void ScriptCoroutine::promise_type::operator delete(void* frame) noexcept
{
    GC_FREE(frame);
}

ScriptCoroutine ScriptCoroutine::promise_type::get_return_object()
{
    auto* e = New<CoroutineEnumerator>();
    e->m_Handle = std::coroutine_handle<promise_type>::from_promise(*this);
    m_Enumerator = e;
    return ScriptCoroutine(e);
}

std::suspend_always ScriptCoroutine::promise_type::yield_value(ScriptCoroutine nested) noexcept
{
    m_Current = nested.GetEnumerator();
    return {};
}

bool CoroutineEnumerator::MoveNext()
{
    if (!m_Handle || m_Handle.done())
    {
        CoroutineAccess::DestroyFrame(this);
        m_Current = nullptr;
        return false;
    }
    if (m_Running)
        RaiseInvalidOperation("A coroutine cannot resume itself.");
    m_Running = true;
    m_Handle.resume();
    m_Running = false;
    auto& promise = m_Handle.promise();
    if (m_Handle.done())
    {
        std::exception_ptr failure = promise.m_Exception;
        promise.m_Exception = nullptr;
        CoroutineAccess::DestroyFrame(this);
        m_Current = nullptr;
        if (failure)
            std::rethrow_exception(failure);
        return false;
    }
    m_Current = promise.m_Current;
    return true;
}

void CoroutineEnumerator::Reset()
{
    RaiseNotSupported();
}

void CoroutineEnumerator::Dispose()
{
    if (m_Running)
        RaiseInvalidOperation("A coroutine cannot dispose itself while it runs.");
    CoroutineAccess::DestroyFrame(this);
    m_Current = nullptr;
}

const Class* TypeClass<ScriptCoroutine>::Get()
{
    return GetCorlibClasses().enumerator;
}

bool EnumeratorMoveNext(ManagedObject* enumerator)
{
    if (enumerator == nullptr)
        RaiseNullReference();
    const Method* m = GetVirtualMethod(enumerator, GetCorlibClasses().enumerator->FindMethod("MoveNext", 0));
    ManagedObject* exception = nullptr;
    ManagedObject* r = Invoke(m, enumerator, nullptr, &exception);
    if (exception)
        Raise(exception);
    return UnboxAs<bool>(r);
}

ManagedObject* EnumeratorCurrent(ManagedObject* enumerator)
{
    if (enumerator == nullptr)
        RaiseNullReference();
    const Method* m = GetVirtualMethod(enumerator, GetCorlibClasses().enumerator->FindMethod("get_Current", 0));
    ManagedObject* exception = nullptr;
    ManagedObject* r = Invoke(m, enumerator, nullptr, &exception);
    if (exception)
        Raise(exception);
    return r;
}

void RegisterCoroutineClasses(Image* corlib)
{
    const CorlibClasses& c = GetCorlibClasses();
    DefineClass<CoroutineEnumerator>(corlib, "System.Runtime.CompilerServices", "CoroutineEnumerator")
        .Sealed()
        .Implements(c.enumerator)
        .Implements(c.disposable)
        .Method("MoveNext", &CoroutineEnumerator::MoveNext, kMethodPublic | kMethodVirtual)
        .Method("get_Current", &CoroutineEnumerator::GetCurrent, kMethodPublic | kMethodVirtual)
        .Method("Reset", &CoroutineEnumerator::Reset, kMethodPublic | kMethodVirtual)
        .Method("Dispose", &CoroutineEnumerator::Dispose, kMethodPublic | kMethodVirtual)
        .Finalizer(&FinalizeEnumerator);
}

} // namespace Managed
