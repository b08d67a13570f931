#pragma once
// Atomic helpers shared by the locks and the lock-free containers.
//
// Single-word operations are thin wrappers over the compiler's sequentially consistent builtins.
// The double-width (16-byte) compare-and-swap exists because x86-64 has no load-exclusive /
// store-exclusive pair: a plain pointer compare-and-swap cannot tell that a head went A -> B -> A,
// so every lock-free head that is popped from carries a tag that changes with each update.

#include <cstdint>

typedef intptr_t atomic_word;

inline int32_t AtomicIncrement(volatile int32_t* p) { return __atomic_add_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline int32_t AtomicDecrement(volatile int32_t* p) { return __atomic_sub_fetch(p, 1, __ATOMIC_SEQ_CST); }
inline int32_t AtomicAdd(volatile int32_t* p, int32_t v) { return __atomic_add_fetch(p, v, __ATOMIC_SEQ_CST); }
inline int64_t AtomicAdd64(volatile int64_t* p, int64_t v) { return __atomic_add_fetch(p, v, __ATOMIC_SEQ_CST); }
inline int32_t AtomicExchange(volatile int32_t* p, int32_t v) { return __atomic_exchange_n(p, v, __ATOMIC_SEQ_CST); }

// Replaces *p by desired when it holds expected; returns true on success.
template<typename T>
inline bool AtomicCompareExchange(volatile T* p, T desired, T expected)
{
    return __atomic_compare_exchange_n(p, &expected, desired, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

// As above, but writes the value that was found into *expected.
template<typename T>
inline bool AtomicCompareExchangeObserve(volatile T* p, T desired, T* expected)
{
    return __atomic_compare_exchange_n(p, expected, desired, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
}

template<typename T>
inline T AtomicLoad(const volatile T* p) { return __atomic_load_n(p, __ATOMIC_SEQ_CST); }
template<typename T>
inline T AtomicLoadRelaxed(const volatile T* p) { return __atomic_load_n(p, __ATOMIC_RELAXED); }
template<typename T>
inline void AtomicStore(volatile T* p, T v) { __atomic_store_n(p, v, __ATOMIC_SEQ_CST); }
template<typename T>
inline void AtomicStoreRelease(volatile T* p, T v) { __atomic_store_n(p, v, __ATOMIC_RELEASE); }

inline void AtomicMemoryBarrier() { __atomic_thread_fence(__ATOMIC_SEQ_CST); }

// A pointer-sized value with a tag, read and written as one 16-byte unit.
struct alignas(16) atomic_word2
{
    uintptr_t lo; // the pointer
    uintptr_t hi; // the tag
};

// Double-width compare-and-swap. On failure *expected receives the current value.
// The thread sanitizer cannot see inside inline assembly: under it the builtin form is used, which it
// models as an atomic (so a release by one thread is seen as such by the thread that reads the tag).
// On x86-64 that build needs -mcx16 so the builtin is the instruction, not a library call.
#if defined(__SANITIZE_THREAD__)
#define VIVOV_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VIVOV_THREAD_SANITIZER 1
#endif
#endif

inline bool AtomicCompareExchange128(atomic_word2* p, atomic_word2 desired, atomic_word2* expected)
{
#if defined(__x86_64__) && !defined(VIVOV_THREAD_SANITIZER)
    bool ok;
    __asm__ __volatile__("lock cmpxchg16b %1"
                         : "=@ccz"(ok), "+m"(*p), "+a"(expected->lo), "+d"(expected->hi)
                         : "b"(desired.lo), "c"(desired.hi)
                         : "memory");
    return ok;
#else
    unsigned __int128 e = (static_cast<unsigned __int128>(expected->hi) << 64) | expected->lo;
    unsigned __int128 d = (static_cast<unsigned __int128>(desired.hi) << 64) | desired.lo;
    bool ok = __atomic_compare_exchange_n(reinterpret_cast<unsigned __int128*>(p), &e, d, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
    expected->lo = static_cast<uintptr_t>(e);
    expected->hi = static_cast<uintptr_t>(e >> 64);
    return ok;
#endif
}

// A consistent snapshot of both words (a compare-and-swap that writes back what it found).
inline atomic_word2 AtomicLoad128(atomic_word2* p)
{
    atomic_word2 v = {AtomicLoadRelaxed(&p->lo), AtomicLoadRelaxed(&p->hi)};
    while (!AtomicCompareExchange128(p, v, &v))
    {
    }
    return v;
}

inline void AtomicStore128(atomic_word2* p, atomic_word2 desired)
{
    atomic_word2 cur = {AtomicLoadRelaxed(&p->lo), AtomicLoadRelaxed(&p->hi)};
    while (!AtomicCompareExchange128(p, desired, &cur))
    {
    }
}
