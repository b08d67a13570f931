#pragma once
// A cache from a fixed-size key to a device object, read on every draw (often from several threads)
// and written rarely. The hash table is never changed in a way that breaks a concurrent reader:
// growing builds a whole new table, publishes it with one atomic store and keeps the old one alive
// until nobody can still be probing it.
//
// LocklessGet: readers take no lock; writers serialise on a mutex; a replaced table goes to the
// delayed deletion queue and is freed at its second run (one whole frame later).
// LockedGet: readers share a reader-writer lock that writers take exclusively, so a replaced table
// is freed at once.
//
// The table is open addressing with power-of-two bucket counts (32 at the start), grown by
// doubling when an insertion would make it more than half full. Keys are compared and hashed as raw
// bytes (padding included): a key type's padding must be set deliberately.

#include <cstdint>
#include <cstring>
#include <mutex>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threads/ReadWriteLock.h"

enum class GfxDoubleCacheConcurrencyPolicy
{
    LocklessGet,
    LockedGet,
};

// The graphics caches' hash (GfxGenericHash, xxHash32 with seed 0x8F37154B) of the key's bytes.
uint32_t GfxGenericHash(const void* bytes, size_t size);
template<typename Key>
struct GfxDoubleCacheHash
{
    uint32_t operator()(const Key& key) const { return GfxGenericHash(&key, sizeof(Key)); }
};

template<typename Key>
struct MemCmpEqualTo
{
    bool operator()(const Key& a, const Key& b) const { return std::memcmp(&a, &b, sizeof(Key)) == 0; }
};

// The two keys the table reserves: every byte 0xFE (empty) and every byte 0xFF (deleted). A key
// type whose fields must stay distinct from these specialises the generator.
template<typename Key>
struct GfxDoubleCacheDefaultEmptyDeletedGenerator
{
    static Key Empty()
    {
        Key key;
        std::memset(static_cast<void*>(&key), 0xFE, sizeof(Key));
        return key;
    }
    static Key Deleted()
    {
        Key key;
        std::memset(static_cast<void*>(&key), 0xFF, sizeof(Key));
        return key;
    }
};

// Something the delayed deletion queue runs once and then forgets; Run frees the object itself.
class GfxDelayedDeletor
{
public:
    virtual ~GfxDelayedDeletor() = default;
    virtual void Run() = 0;
};

// The end-of-frame deletion queue: the hook queues a deletor so that it runs at the queue's second
// run after the addition. The player installs it at start-up; without one, a cache keeps its
// replaced tables until it is destroyed.
typedef void (*GfxDelayedDeletionHook)(GfxDelayedDeletor* deletor);
void SetGfxDelayedDeletionHook(GfxDelayedDeletionHook hook);
GfxDelayedDeletionHook GetGfxDelayedDeletionHook();

namespace gfx_double_cache
{
// The smallest power of two from 32 up that keeps count + 1 elements within half of it.
inline uint32_t BucketCountFor(uint32_t count)
{
    uint32_t buckets = 32;
    while (count + 1 > buckets / 2)
        buckets *= 2;
    return buckets;
}
} // namespace gfx_double_cache

template<typename Key, typename Value, GfxDoubleCacheConcurrencyPolicy Policy, typename Equal = MemCmpEqualTo<Key>,
         typename Reserved = GfxDoubleCacheDefaultEmptyDeletedGenerator<Key>>
class GfxDoubleCache
{
    static_assert(sizeof(Value) <= sizeof(void*), "values are pointer-sized handles");

public:
    struct Table
    {
        struct Bucket
        {
            Key key;
            // 0 free, 1 key stored; published after the key with release order, so a lock-free
            // reader that sees 1 sees the whole key.
            uint32_t state;
            // Null until created; published last.
            Value value;
        };
        uint32_t bucketCount = 0;
        uint32_t count = 0;
        Bucket* buckets = nullptr;
        Table* retired = nullptr;  // replaced tables kept while no deletion queue exists

        explicit Table(uint32_t n) : bucketCount(n)
        {
            buckets = static_cast<Bucket*>(::operator new(sizeof(Bucket) * n, std::align_val_t(16)));
            const Key empty = Reserved::Empty();
            for (uint32_t i = 0; i < n; ++i)
            {
                std::memcpy(static_cast<void*>(&buckets[i].key), &empty, sizeof(Key));
                buckets[i].state = 0;
                buckets[i].value = Value();
            }
        }
        ~Table() { ::operator delete(buckets, std::align_val_t(16)); }
        Table(const Table&) = delete;
        Table& operator=(const Table&) = delete;

        // The bucket holding the key, or null. Safe against a concurrent insertion.
        Bucket* Find(const Key& key, uint32_t hash) const
        {
            const uint32_t mask = bucketCount - 1;
            uint32_t index = hash & mask;
            for (uint32_t probe = 1; probe <= bucketCount; ++probe)
            {
                Bucket& b = buckets[index];
                if (__atomic_load_n(&b.state, __ATOMIC_ACQUIRE) == 0)
                    return nullptr;
                if (Equal()(b.key, key))
                    return &b;
                index = (index + probe) & mask;  // quadratic probing
            }
            return nullptr;
        }
        // The bucket for the key (existing or newly claimed), or null when the table must grow.
        Bucket* Insert(const Key& key, uint32_t hash, bool& inserted)
        {
            inserted = false;
            if (Bucket* b = Find(key, hash))
                return b;
            if (count + 1 > bucketCount / 2)
                return nullptr;
            const uint32_t mask = bucketCount - 1;
            uint32_t index = hash & mask;
            for (uint32_t probe = 1;; ++probe)
            {
                Bucket& b = buckets[index];
                if (__atomic_load_n(&b.state, __ATOMIC_RELAXED) == 0)
                {
                    std::memcpy(static_cast<void*>(&b.key), &key, sizeof(Key));
                    __atomic_store_n(&b.value, Value(), __ATOMIC_RELAXED);
                    __atomic_store_n(&b.state, 1u, __ATOMIC_RELEASE);
                    ++count;
                    inserted = true;
                    return &b;
                }
                index = (index + probe) & mask;
            }
        }
    };

    class DelayedDeletor final : public GfxDelayedDeletor
    {
    public:
        explicit DelayedDeletor(Table* table) : m_Table(table) {}
        void Run() override
        {
            delete m_Table;
            delete this;
        }

    private:
        Table* m_Table;
    };

    GfxDoubleCache() { __atomic_store_n(&m_Table, new Table(32), __ATOMIC_RELEASE); }
    ~GfxDoubleCache()
    {
        Table* t = m_Table;
        while (t != nullptr)
        {
            Table* next = t->retired;
            delete t;
            t = next;
        }
    }
    GfxDoubleCache(const GfxDoubleCache&) = delete;
    GfxDoubleCache& operator=(const GfxDoubleCache&) = delete;

    // The cached value of the key, made by create(key) on first use. A creation that returns null
    // is remembered too: later lookups return null without creating again.
    template<typename Create>
    Value Get(const Key& key, Create&& create)
    {
        const uint32_t hash = GfxDoubleCacheHash<Key>()(key);
        if (IsReserved(key))
        {
            ErrorString("GfxDoubleCache: a key equal to a reserved key cannot be cached");
            return create(key);
        }
        if constexpr (Policy == GfxDoubleCacheConcurrencyPolicy::LocklessGet)
        {
            if (Value v = Lookup(key, hash))
                return v;
            std::lock_guard<std::mutex> guard(m_Mutex);
            return InsertLocked(key, hash, create);
        }
        else
        {
            {
                ReadWriteLockReadScope read(m_Lock);
                if (Value v = Lookup(key, hash))
                    return v;
            }
            ReadWriteLockWriteScope write(m_Lock);
            return InsertLocked(key, hash, create);
        }
    }

    // Frees every value with free(value) and empties the table (32 buckets).
    template<typename Free>
    void Clear(Free&& freeValue)
    {
        auto run = [&] {
            Table* t = __atomic_load_n(&m_Table, __ATOMIC_ACQUIRE);
            for (uint32_t i = 0; i < t->bucketCount; ++i)
            {
                if (t->buckets[i].state != 0 && t->buckets[i].value != Value())
                    freeValue(t->buckets[i].value);
            }
            Table* fresh = new Table(32);
            fresh->retired = t->retired;
            t->retired = nullptr;
            __atomic_store_n(&m_Table, fresh, __ATOMIC_RELEASE);
            Retire(t);
        };
        if constexpr (Policy == GfxDoubleCacheConcurrencyPolicy::LocklessGet)
        {
            std::lock_guard<std::mutex> guard(m_Mutex);
            run();
        }
        else
        {
            ReadWriteLockWriteScope write(m_Lock);
            run();
        }
    }

    uint32_t GetBucketCount() const { return __atomic_load_n(&m_Table, __ATOMIC_ACQUIRE)->bucketCount; }
    uint32_t GetCount() const { return __atomic_load_n(&m_Table, __ATOMIC_ACQUIRE)->count; }
    const Table* GetCurrentTable() const { return __atomic_load_n(&m_Table, __ATOMIC_ACQUIRE); }

private:
    static bool IsReserved(const Key& key)
    {
        const Key empty = Reserved::Empty();
        const Key deleted = Reserved::Deleted();
        return Equal()(key, empty) || Equal()(key, deleted);
    }

    Value Lookup(const Key& key, uint32_t hash) const
    {
        const Table* t = __atomic_load_n(&m_Table, __ATOMIC_ACQUIRE);
        if (auto* b = t->Find(key, hash))
            return __atomic_load_n(&b->value, __ATOMIC_ACQUIRE);
        return Value();
    }

    template<typename Create>
    Value InsertLocked(const Key& key, uint32_t hash, Create& create)
    {
        Table* t = __atomic_load_n(&m_Table, __ATOMIC_RELAXED);
        bool inserted = false;
        typename Table::Bucket* b = t->Insert(key, hash, inserted);
        if (b == nullptr)
        {
            Table* grown = new Table(gfx_double_cache::BucketCountFor(t->count));
            for (uint32_t i = 0; i < t->bucketCount; ++i)
            {
                const auto& old = t->buckets[i];
                if (old.state == 0)
                    continue;
                bool copied = false;
                auto* nb = grown->Insert(old.key, GfxDoubleCacheHash<Key>()(old.key), copied);
                __atomic_store_n(&nb->value, old.value, __ATOMIC_RELAXED);
            }
            grown->retired = t->retired;
            t->retired = nullptr;
            __atomic_store_n(&m_Table, grown, __ATOMIC_RELEASE);
            Retire(t);
            b = grown->Insert(key, hash, inserted);
        }
        if (inserted)
            __atomic_store_n(&b->value, create(key), __ATOMIC_RELEASE);
        return __atomic_load_n(&b->value, __ATOMIC_RELAXED);
    }

    // A replaced table: LockedGet frees it at once (no reader can hold it); LocklessGet hands it to
    // the deletion queue, or keeps it until the cache goes when there is no queue.
    void Retire(Table* old)
    {
        if constexpr (Policy == GfxDoubleCacheConcurrencyPolicy::LockedGet)
        {
            delete old;
        }
        else
        {
            if (GfxDelayedDeletionHook hook = GetGfxDelayedDeletionHook())
            {
                hook(new DelayedDeletor(old));
            }
            else
            {
                Table* current = __atomic_load_n(&m_Table, __ATOMIC_RELAXED);
                old->retired = current->retired;
                current->retired = old;
            }
        }
    }

    Table* m_Table = nullptr;
    std::mutex m_Mutex;
    ReadWriteLock m_Lock;
};
