#pragma once
// Float coroutines: the timed routines of the game's scripts. A routine is stepped by the
// coroutine scheduler and answers each step with a float, the segment-clock time of its next step
// (NaN asks the scheduler for a replacement). Any object with MoveNext and Current is one; script
// routines are written as C++20 coroutines returning FloatRoutine, whose frames live on the
// collector:
//
//   FloatRoutine Blink(Lamp* lamp) { lamp->On(); co_yield CoroutineScheduler::WaitForSeconds(0.5f); lamp->Off(); }

#include <coroutine>
#include <exception>

#include "platform/managed/TypeTraits.h"

namespace GameServices
{
class FloatCoroutine : public Managed::ManagedObject
{
public:
    // Advances to the next yield; false once the routine has finished.
    virtual bool MoveNext() = 0;
    // The value yielded last; 0 before the first step.
    virtual float get_Current() = 0;
    // Restarting is not supported by any routine of the game.
    virtual void Reset();
    // Nothing to release.
    virtual void Dispose() {}
};

class FloatGenerator;

// Return type of a float coroutine body.
class FloatRoutine
{
public:
    struct promise_type
    {
        float m_Current = 0.0f;
        std::exception_ptr m_Exception;

        static void* operator new(size_t size);
        static void operator delete(void* frame) noexcept;

        FloatRoutine get_return_object();
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        std::suspend_always yield_value(float value) noexcept
        {
            m_Current = value;
            return {};
        }
        void return_void() noexcept {}
        void unhandled_exception() noexcept { m_Exception = std::current_exception(); }
    };

    FloatGenerator* Get() const { return m_Generator; }
    operator FloatCoroutine*() const;

private:
    explicit FloatRoutine(FloatGenerator* g) : m_Generator(g) {}
    FloatGenerator* m_Generator;
};

// The routine object of a float coroutine body. An error escaping the body is raised out of
// MoveNext, after which the routine has finished.
class FloatGenerator final : public FloatCoroutine
{
public:
    using Super = FloatCoroutine;

    bool MoveNext() override;
    float get_Current() override { return m_Current; }
    // Ends the body without running the rest of it.
    void Dispose() override;
    bool IsFinished() const { return !m_Handle; }

private:
    friend class FloatRoutine;
    friend struct FloatGeneratorAccess;
    std::coroutine_handle<FloatRoutine::promise_type> m_Handle;
    float m_Current = 0.0f;
    bool m_Running = false;
};

inline FloatRoutine::operator FloatCoroutine*() const
{
    return m_Generator;
}

void RegisterFloatCoroutineClasses(Managed::Image* image);
} // namespace GameServices
