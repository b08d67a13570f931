#pragma once
// An exact set of live block addresses split into stripes by address range, each stripe with its
// own lock and its own share of the owner's statistics.
//
// The system heap serves each thread from its own heap regions, which start on 64 MiB
// boundaries, so keying the stripe by the address bits above that size keeps one thread's
// allocations and frees on one stripe: threads that allocate at once rarely wait for each other
// or pull each other's cache lines, and a block freed by another thread only touches the stripe
// of the thread that allocated it. The counters of a stripe change under its lock (no atomic
// read-modify-write beyond the lock itself) and are summed when read.

#include <cstddef>
#include <cstdint>
#include <sched.h>
#include "Runtime/Allocator/PointerSet.h"

// The stripe lock: held for a few loads and stores, and almost never contended, so taking it is
// one atomic exchange and releasing it one store. A waiting thread gives up the processor once
// every 100 failed attempts.
class StripeLock
{
public:
    void Lock()
    {
        if (__atomic_exchange_n(&m_Held, 1u, __ATOMIC_ACQUIRE) == 0)
            return;
        LockSlow();
    }
    void Unlock() { __atomic_store_n(&m_Held, 0u, __ATOMIC_RELEASE); }

    class AutoLock
    {
    public:
        explicit AutoLock(StripeLock& l) : m_Lock(l) { m_Lock.Lock(); }
        ~AutoLock() { m_Lock.Unlock(); }
        AutoLock(const AutoLock&) = delete;
        AutoLock& operator=(const AutoLock&) = delete;
    private:
        StripeLock& m_Lock;
    };

private:
    static void CpuRelax()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
        __asm__ __volatile__("yield");
#endif
    }
    void LockSlow()
    {
        for (int attempts = 1;; ++attempts)
        {
            if (__atomic_load_n(&m_Held, __ATOMIC_RELAXED) == 0 && __atomic_exchange_n(&m_Held, 1u, __ATOMIC_ACQUIRE) == 0)
                return;
            if (attempts % 100 == 0)
                sched_yield();
            else
                CpuRelax();
        }
    }
    uint32_t m_Held = 0;
};

class StripedPointerSet
{
public:
    static constexpr int kStripeCount = 64;
    static constexpr int kRegionShift = 26; // 64 MiB

    struct alignas(64) Stripe
    {
        StripeLock lock;
        PointerSet owned;
        // Changed under the lock, read anywhere with relaxed loads.
        uint64_t used = 0;
        int32_t count = 0;
    };

    StripedPointerSet() = default;
    StripedPointerSet(const StripedPointerSet&) = delete;
    StripedPointerSet& operator=(const StripedPointerSet&) = delete;

    Stripe& StripeOf(const void* p) const
    {
        uint64_t region = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)) >> kRegionShift;
        return m_Stripes[(region * 0x9E3779B97F4A7C15ull) >> (64 - 6)];
    }
    int IndexOf(const Stripe& s) const { return static_cast<int>(&s - m_Stripes); }

    // Counters of blocks the set does not hold (an owner's own slots), one per index below
    // kStripeCount, each changed under a lock of the owner's. They count in the sums and in the
    // peak like the stripes' counters.
    struct alignas(64) Tally
    {
        uint64_t used = 0;
        int32_t count = 0;
    };
    // The caller holds its lock for tally i.
    void AddToTallyLocked(int i, uint64_t size)
    {
        Tally& t = m_Tallies[i];
        const uint64_t used = t.used + size;
        __atomic_store_n(&t.used, used, __ATOMIC_RELAXED);
        __atomic_store_n(&t.count, t.count + 1, __ATOMIC_RELAXED);
        const uint64_t bit = 1ull << i;
        if ((__atomic_load_n(&m_TallyMask, __ATOMIC_RELAXED) & bit) == 0)
            __atomic_fetch_or(&m_TallyMask, bit, __ATOMIC_RELAXED);
        if (used > __atomic_load_n(&m_TallyLimits[i], __ATOMIC_RELAXED) && __atomic_load_n(&m_PeakPending, __ATOMIC_RELAXED) == 0)
            __atomic_store_n(&m_PeakPending, 1u, __ATOMIC_RELAXED);
    }
    void RemoveFromTallyLocked(int i, uint64_t size)
    {
        Tally& t = m_Tallies[i];
        __atomic_store_n(&t.used, t.used - size, __ATOMIC_RELAXED);
        __atomic_store_n(&t.count, t.count - 1, __ATOMIC_RELAXED);
    }

    // Records that a stripe has held blocks, so sums only visit those stripes.
    void MarkActive(const Stripe& s)
    {
        uint64_t bit = 1ull << IndexOf(s);
        if ((__atomic_load_n(&m_ActiveMask, __ATOMIC_RELAXED) & bit) == 0)
            __atomic_fetch_or(&m_ActiveMask, bit, __ATOMIC_RELAXED);
    }

    uint64_t SumUsed() const
    {
        uint64_t sum = 0;
        for (uint64_t mask = __atomic_load_n(&m_ActiveMask, __ATOMIC_RELAXED); mask != 0; mask &= mask - 1)
            sum += __atomic_load_n(&m_Stripes[__builtin_ctzll(mask)].used, __ATOMIC_RELAXED);
        for (uint64_t mask = __atomic_load_n(&m_TallyMask, __ATOMIC_RELAXED); mask != 0; mask &= mask - 1)
            sum += __atomic_load_n(&m_Tallies[__builtin_ctzll(mask)].used, __ATOMIC_RELAXED);
        return sum;
    }
    int SumCount() const
    {
        int sum = 0;
        for (uint64_t mask = __atomic_load_n(&m_ActiveMask, __ATOMIC_RELAXED); mask != 0; mask &= mask - 1)
            sum += __atomic_load_n(&m_Stripes[__builtin_ctzll(mask)].count, __ATOMIC_RELAXED);
        for (uint64_t mask = __atomic_load_n(&m_TallyMask, __ATOMIC_RELAXED); mask != 0; mask &= mask - 1)
            sum += __atomic_load_n(&m_Tallies[__builtin_ctzll(mask)].count, __ATOMIC_RELAXED);
        return sum;
    }

    // Counter updates; the caller holds the stripe's lock.
    static void AddLocked(Stripe& s, uint64_t size)
    {
        __atomic_store_n(&s.used, s.used + size, __ATOMIC_RELAXED);
        __atomic_store_n(&s.count, s.count + 1, __ATOMIC_RELAXED);
    }
    static void RemoveLocked(Stripe& s, uint64_t size)
    {
        __atomic_store_n(&s.used, s.used - size, __ATOMIC_RELAXED);
        __atomic_store_n(&s.count, s.count - 1, __ATOMIC_RELAXED);
    }

    // The peak is raised where the summed used bytes stop rising, that is before a free. Each time
    // the stripes are summed, the room left below the peak is shared out among the stripes that
    // hold blocks; an allocation that takes its stripe past its share sets the pending mark, and
    // the next free sums the stripes (while the block it frees is still counted) and raises the
    // peak. A total above the peak can only be reached through a stripe past its share, so the
    // highest total is always recorded by the free that ends it (or read as the current total by
    // GetPeak), while allocations that keep growing the total, as a level load does, write
    // nothing shared beyond the one mark and sum nothing.
    void NoteGrowth(const Stripe& s)
    {
        if (__atomic_load_n(&s.used, __ATOMIC_RELAXED) > __atomic_load_n(&m_Limits[IndexOf(s)], __ATOMIC_RELAXED) &&
            __atomic_load_n(&m_PeakPending, __ATOMIC_RELAXED) == 0)
            __atomic_store_n(&m_PeakPending, 1u, __ATOMIC_RELAXED);
    }
    // Before used bytes are taken off any stripe.
    void NotePeakBeforeFree(uint64_t* peak)
    {
        if (__atomic_load_n(&m_PeakPending, __ATOMIC_RELAXED) != 0)
            Resum(peak);
    }

private:
    void Resum(uint64_t* peak)
    {
        // Cleared before the stripes are read: growth after this read marks again.
        __atomic_store_n(&m_PeakPending, 0u, __ATOMIC_RELAXED);
        uint64_t usedOf[kStripeCount];
        uint64_t tallyOf[kStripeCount];
        uint64_t total = 0;
        uint64_t active = 0;
        const uint64_t mask = __atomic_load_n(&m_ActiveMask, __ATOMIC_RELAXED);
        for (uint64_t m = mask; m != 0; m &= m - 1)
        {
            int i = __builtin_ctzll(m);
            usedOf[i] = __atomic_load_n(&m_Stripes[i].used, __ATOMIC_RELAXED);
            total += usedOf[i];
            ++active;
        }
        const uint64_t tallyMask = __atomic_load_n(&m_TallyMask, __ATOMIC_RELAXED);
        for (uint64_t m = tallyMask; m != 0; m &= m - 1)
        {
            int i = __builtin_ctzll(m);
            tallyOf[i] = __atomic_load_n(&m_Tallies[i].used, __ATOMIC_RELAXED);
            total += tallyOf[i];
            ++active;
        }
        uint64_t p = __atomic_load_n(peak, __ATOMIC_RELAXED);
        while (total > p)
        {
            if (__atomic_compare_exchange_n(peak, &p, total, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED))
            {
                p = total;
                break;
            }
        }
        const uint64_t share = active != 0 && p > total ? (p - total) / active : 0;
        for (uint64_t m = mask; m != 0; m &= m - 1)
        {
            int i = __builtin_ctzll(m);
            __atomic_store_n(&m_Limits[i], usedOf[i] + share, __ATOMIC_RELAXED);
        }
        for (uint64_t m = tallyMask; m != 0; m &= m - 1)
        {
            int i = __builtin_ctzll(m);
            __atomic_store_n(&m_TallyLimits[i], tallyOf[i] + share, __ATOMIC_RELAXED);
        }
    }

    mutable Stripe m_Stripes[kStripeCount];
    uint64_t m_ActiveMask = 0;
    Tally m_Tallies[kStripeCount];
    uint64_t m_TallyMask = 0;
    // Used bytes up to which each stripe may grow before the stripes are summed again; written
    // only when they are summed, so they live apart from the stripes' busy lines.
    alignas(64) uint64_t m_Limits[kStripeCount] = {};
    uint64_t m_TallyLimits[kStripeCount] = {};
    // Set when some stripe grew past its share; read by every free, written once per rise.
    alignas(64) uint32_t m_PeakPending = 0;
};
