#pragma once
// Script coroutines: a script method returning ScriptCoroutine is a C++20 coroutine whose frame
// lives on the collector (so its locals are scanned) and which is exposed to the engine as an
// "IEnumerator" object with MoveNext and Current. The body runs up to its next co_yield on each
// MoveNext; the value yielded (null, a wait object, another enumerator, ...) becomes Current.
//
//   ScriptCoroutine Door::Open() { co_yield nullptr; co_yield New<WaitForSeconds>(1.0f); }

#include <coroutine>
#include <exception>

#include "platform/managed/TypeTraits.h"

namespace Managed
{
class CoroutineEnumerator;

class ScriptCoroutine
{
public:
    struct promise_type
    {
        ManagedObject* m_Current = nullptr;
        CoroutineEnumerator* m_Enumerator = nullptr;
        std::exception_ptr m_Exception;

        // Frames are collector memory: the frame is scanned for managed pointers and freed when
        // the coroutine is destroyed.
        static void* operator new(size_t size);
        static void operator delete(void* frame) noexcept;

        ScriptCoroutine get_return_object();
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        std::suspend_always yield_value(ManagedObject* value) noexcept
        {
            m_Current = value;
            return {};
        }
        std::suspend_always yield_value(std::nullptr_t) noexcept
        {
            m_Current = nullptr;
            return {};
        }
        std::suspend_always yield_value(ScriptCoroutine nested) noexcept;
        void return_void() noexcept {}
        void unhandled_exception() noexcept { m_Exception = std::current_exception(); }
    };

    CoroutineEnumerator* GetEnumerator() const { return m_Enumerator; }
    operator ManagedObject*() const;

private:
    explicit ScriptCoroutine(CoroutineEnumerator* e) : m_Enumerator(e) {}
    CoroutineEnumerator* m_Enumerator;
};

// The enumerator object of a script coroutine. Implements "System.Collections.IEnumerator" and
// "System.IDisposable".
class CoroutineEnumerator : public ManagedObject
{
public:
    // Resumes the body up to its next yield; false once it has finished (the frame is then
    // destroyed). An exception escaping the body is raised here, after which the enumerator is
    // finished.
    bool MoveNext();
    ManagedObject* GetCurrent() const { return m_Current; }
    // Raises "System.NotSupportedException", as compiler-made iterators do.
    void Reset();
    // Ends the coroutine without running the rest of its body.
    void Dispose();
    bool IsFinished() const { return !m_Handle; }

private:
    friend struct ScriptCoroutine::promise_type;
    friend struct CoroutineAccess;
    std::coroutine_handle<ScriptCoroutine::promise_type> m_Handle;
    ManagedObject* m_Current = nullptr;
    bool m_Running = false;
};

inline ScriptCoroutine::operator ManagedObject*() const
{
    return m_Enumerator;
}

// A method returning ScriptCoroutine is registered as returning IEnumerator.
template<>
struct TypeClass<ScriptCoroutine>
{
    static const Class* Get();
};
template<>
struct ResultTraits<ScriptCoroutine>
{
    static ManagedObject* ToObject(ScriptCoroutine&& c) { return c.GetEnumerator(); }
};

// Calls MoveNext and Current on any enumerator object through its class's methods (the path the
// engine takes for enumerators it did not make). Managed exceptions propagate.
bool EnumeratorMoveNext(ManagedObject* enumerator);
ManagedObject* EnumeratorCurrent(ManagedObject* enumerator);

} // namespace Managed
