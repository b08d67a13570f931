// Float coroutines over C++20 coroutines with collector-allocated frames.

#include "game/services/scheduler/FloatCoroutine.h"

#include <gc.h>

#include "platform/managed/Exceptions.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"

namespace GameServices
{
struct FloatGeneratorAccess
{
    static void DestroyFrame(FloatGenerator* g)
    {
        if (g->m_Handle)
        {
            auto h = g->m_Handle;
            g->m_Handle = nullptr;
            h.destroy();
        }
    }
};

namespace
{
// A routine dropped before it finished is destroyed when its object is collected, so the
// destructors of its frame's locals still run.
void FinalizeFloatGenerator(FloatGenerator* g)
{
    FloatGeneratorAccess::DestroyFrame(g);
}
} // namespace

void FloatCoroutine::Reset()
{
    Managed::RaiseNotSupported();
}

void* FloatRoutine::promise_type::operator new(size_t size)
{
    return Managed::AllocateManagedMemory(size, false);
}

void FloatRoutine::promise_type::operator delete(void* frame) noexcept
{
    GC_FREE(frame);
}

FloatRoutine FloatRoutine::promise_type::get_return_object()
{
    auto* g = Managed::New<FloatGenerator>();
    g->m_Handle = std::coroutine_handle<promise_type>::from_promise(*this);
    return FloatRoutine(g);
}

bool FloatGenerator::MoveNext()
{
    if (!m_Handle || m_Handle.done())
    {
        FloatGeneratorAccess::DestroyFrame(this);
        return false;
    }
    if (m_Running)
        Managed::RaiseInvalidOperation("A routine cannot step itself.");
    m_Running = true;
    m_Handle.resume();
    m_Running = false;
    auto& promise = m_Handle.promise();
    if (m_Handle.done())
    {
        std::exception_ptr failure = promise.m_Exception;
        promise.m_Exception = nullptr;
        FloatGeneratorAccess::DestroyFrame(this);
        if (failure)
            std::rethrow_exception(failure);
        return false;
    }
    m_Current = promise.m_Current;
    return true;
}

void FloatGenerator::Dispose()
{
    if (m_Running)
        Managed::RaiseInvalidOperation("A routine cannot dispose of itself while it runs.");
    FloatGeneratorAccess::DestroyFrame(this);
}

void RegisterFloatCoroutineClasses(Managed::Image* image)
{
    using namespace Managed;
    DefineClass<FloatCoroutine>(image, "", "FloatCoroutine")
        .Abstract()
        .VirtualMethod("MoveNext", &FloatCoroutine::MoveNext)
        .VirtualMethod("get_Current", &FloatCoroutine::get_Current)
        .VirtualMethod("Reset", &FloatCoroutine::Reset)
        .VirtualMethod("Dispose", &FloatCoroutine::Dispose);
    DefineClass<FloatGenerator>(image, "GameServices", "FloatGenerator").Sealed().Finalizer(&FinalizeFloatGenerator);
}
} // namespace GameServices
