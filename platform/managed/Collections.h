#pragma once
// Generic collections of the base class library: List`1, Dictionary`2, HashSet`1, Queue`1 and
// Stack`1, all on the collector. Each C++ instantiation is the generic-instance class of its
// corlib definition ("List`1" with the element class as argument). List keeps the layout the
// bridge writes directly: element array at 16, size at 24, version at 28.

#include <algorithm>
#include <cstring>
#include <type_traits>

#include "platform/managed/Corlib.h"
#include "platform/managed/Exceptions.h"
#include "platform/managed/Registration.h"

namespace Managed
{
// Key equality and hashing: managed objects through their virtual Equals/GetHashCode (strings by
// text), plain values by value.
template<class T>
struct KeyTraits
{
    static int32_t Hash(const T& v)
    {
        if constexpr (IsManagedPointer<T>::value)
            return v ? v->GetHashCode() : 0;
        else if constexpr (std::is_floating_point_v<T>)
        {
            T n = v == 0 ? T(0) : v; // 0 and -0 are equal keys
            uint64_t bits = 0;
            std::memcpy(&bits, &n, sizeof n);
            return static_cast<int32_t>(bits ^ (bits >> 32));
        }
        else if constexpr (std::is_enum_v<T> || std::is_integral_v<T>)
        {
            uint64_t x = static_cast<uint64_t>(v);
            return static_cast<int32_t>(x ^ (x >> 32));
        }
        else
            return v.GetHashCode();
    }
    static bool Equal(const T& a, const T& b)
    {
        if constexpr (IsManagedPointer<T>::value)
            return a == b || (a != nullptr && a->Equals(b));
        else
            return a == b;
    }
};

namespace Detail
{
int32_t NextPrimeCapacity(int32_t min);
[[noreturn]] void RaiseListIndex();

template<class T>
constexpr bool kPlainData = std::is_arithmetic_v<T> || std::is_enum_v<T>;
} // namespace Detail

template<class T>
class List : public ManagedObject
{
public:
    static List* New(int32_t capacity = 0)
    {
        auto* l = Managed::New<List>();
        if (capacity < 0)
            RaiseArgumentOutOfRange("capacity");
        if (capacity > 0)
            l->m_Items = ArrayOf<T>::New(capacity);
        return l;
    }

    int32_t GetCount() const { return m_Size; }
    int32_t GetCapacity() const { return m_Items ? m_Items->GetLength() : 0; }
    ArrayOf<T> GetItemsArray() const { return m_Items; }

    const T& Get(int32_t index) const
    {
        if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(m_Size))
            Detail::RaiseListIndex();
        return m_Items->GetUnchecked(index);
    }
    void Set(int32_t index, T value)
    {
        if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(m_Size))
            Detail::RaiseListIndex();
        m_Items->GetUnchecked(index) = value;
        ++m_Version;
    }
    const T& operator[](int32_t index) const { return Get(index); }

    void Add(T item)
    {
        if (m_Items == nullptr || m_Size == m_Items->GetLength())
            Grow(m_Size + 1);
        m_Items->GetUnchecked(m_Size++) = item;
        ++m_Version;
    }
    void Insert(int32_t index, T item)
    {
        if (static_cast<uint32_t>(index) > static_cast<uint32_t>(m_Size))
            RaiseArgumentOutOfRange("index", "Index must be within the bounds of the List.");
        if (m_Items == nullptr || m_Size == m_Items->GetLength())
            Grow(m_Size + 1);
        T* data = m_Items->begin();
        std::move_backward(data + index, data + m_Size, data + m_Size + 1);
        data[index] = item;
        ++m_Size;
        ++m_Version;
    }
    int32_t IndexOf(const T& item) const
    {
        for (int32_t i = 0; i < m_Size; ++i)
        {
            if (KeyTraits<T>::Equal(m_Items->GetUnchecked(i), item))
                return i;
        }
        return -1;
    }
    bool Contains(const T& item) const { return IndexOf(item) >= 0; }
    bool Remove(const T& item)
    {
        int32_t i = IndexOf(item);
        if (i < 0)
            return false;
        RemoveAt(i);
        return true;
    }
    void RemoveAt(int32_t index)
    {
        if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(m_Size))
            Detail::RaiseListIndex();
        T* data = m_Items->begin();
        std::move(data + index + 1, data + m_Size, data + index);
        --m_Size;
        data[m_Size] = T{}; // drop the reference so the collector can free it
        ++m_Version;
    }
    void RemoveRange(int32_t index, int32_t count)
    {
        if (index < 0 || count < 0 || m_Size - index < count)
            RaiseArgumentOutOfRange(index < 0 ? "index" : "count");
        if (count == 0)
            return;
        T* data = m_Items->begin();
        std::move(data + index + count, data + m_Size, data + index);
        std::fill(data + m_Size - count, data + m_Size, T{});
        m_Size -= count;
        ++m_Version;
    }
    // Removes the items matching the predicate; returns how many were removed.
    template<class Pred>
    int32_t RemoveAll(Pred match)
    {
        int32_t kept = 0;
        for (int32_t i = 0; i < m_Size; ++i)
        {
            T v = m_Items->GetUnchecked(i);
            if (!match(v))
                m_Items->GetUnchecked(kept++) = v;
        }
        int32_t removed = m_Size - kept;
        std::fill(begin() + kept, begin() + m_Size, T{});
        m_Size = kept;
        ++m_Version;
        return removed;
    }
    void Clear()
    {
        if (m_Size > 0)
            std::fill(begin(), begin() + m_Size, T{});
        m_Size = 0;
        ++m_Version;
    }
    ArrayOf<T> ToArray() const
    {
        auto a = ArrayOf<T>::New(m_Size);
        if (m_Size)
            std::copy(m_Items->begin(), m_Items->begin() + m_Size, a->begin());
        return a;
    }
    void Reverse()
    {
        std::reverse(begin(), end());
        ++m_Version;
    }
    // Sorts with a "less than" predicate; equal elements keep their order.
    template<class Less>
    void Sort(Less less)
    {
        std::stable_sort(begin(), end(), less);
        ++m_Version;
    }
    void Sort()
    {
        Sort([](const T& a, const T& b) { return a < b; });
    }
    template<class Pred>
    int32_t FindIndex(Pred match) const
    {
        for (int32_t i = 0; i < m_Size; ++i)
        {
            if (match(m_Items->GetUnchecked(i)))
                return i;
        }
        return -1;
    }

    T* begin() { return m_Items ? m_Items->begin() : nullptr; }
    T* end() { return m_Items ? m_Items->begin() + m_Size : nullptr; }
    const T* begin() const { return m_Items ? m_Items->begin() : nullptr; }
    const T* end() const { return m_Items ? m_Items->begin() + m_Size : nullptr; }
    int32_t GetVersion() const { return m_Version; }

    static void FillClass(Class* c);

private:
    void Grow(int32_t min)
    {
        int32_t capacity = m_Items ? m_Items->GetLength() * 2 : 4;
        if (capacity < min)
            capacity = min;
        auto items = ArrayOf<T>::New(capacity);
        if (m_Size)
            std::copy(m_Items->begin(), m_Items->begin() + m_Size, items->begin());
        m_Items = items;
    }

    ArrayOf<T> m_Items = nullptr;
    int32_t m_Size = 0;
    int32_t m_Version = 0;
};

template<class K, class V>
class Dictionary : public ManagedObject
{
public:
    struct Entry
    {
        int32_t hashCode; // -1 marks a free entry
        int32_t next;
        K key;
        V value;
    };

    static Dictionary* New(int32_t capacity = 0)
    {
        auto* d = Managed::New<Dictionary>();
        if (capacity < 0)
            RaiseArgumentOutOfRange("capacity");
        if (capacity > 0)
            d->Initialize(capacity);
        return d;
    }

    int32_t GetCount() const { return m_Count - m_FreeCount; }

    // Adds a new key; an existing key raises "An item with the same key has already been added.".
    void Add(const K& key, const V& value) { Insert(key, value, true); }
    // Adds or replaces.
    void Set(const K& key, const V& value) { Insert(key, value, false); }
    // The value of the key; a missing key raises KeyNotFoundException.
    V& Get(const K& key)
    {
        int32_t i = FindEntry(key);
        if (i < 0)
            RaiseKeyNotFound();
        return m_Entries[i].value;
    }
    bool TryGetValue(const K& key, V& value) const
    {
        int32_t i = FindEntry(key);
        if (i < 0)
        {
            value = V{};
            return false;
        }
        value = m_Entries[i].value;
        return true;
    }
    bool ContainsKey(const K& key) const { return FindEntry(key) >= 0; }
    bool Remove(const K& key)
    {
        CheckKey(key);
        if (m_Buckets == nullptr)
            return false;
        int32_t hash = KeyTraits<K>::Hash(key) & 0x7FFFFFFF;
        int32_t bucket = hash % m_Buckets->GetLength();
        int32_t last = -1;
        for (int32_t i = m_Buckets->GetUnchecked(bucket) - 1; i >= 0; last = i, i = m_Entries[i].next)
        {
            Entry& e = m_Entries[i];
            if (e.hashCode == hash && KeyTraits<K>::Equal(e.key, key))
            {
                if (last < 0)
                    m_Buckets->GetUnchecked(bucket) = e.next + 1;
                else
                    m_Entries[last].next = e.next;
                e.hashCode = -1;
                e.next = m_FreeList;
                e.key = K{};
                e.value = V{};
                m_FreeList = i;
                ++m_FreeCount;
                ++m_Version;
                return true;
            }
        }
        return false;
    }
    void Clear()
    {
        if (m_Count == 0)
            return;
        std::fill(m_Buckets->begin(), m_Buckets->end(), 0);
        for (int32_t i = 0; i < m_Count; ++i)
            m_Entries[i] = Entry{-1, -1, K{}, V{}};
        m_Count = 0;
        m_FreeList = -1;
        m_FreeCount = 0;
        ++m_Version;
    }
    // Calls f(key, value) for every pair in entry order.
    template<class F>
    void ForEach(F f) const
    {
        for (int32_t i = 0; i < m_Count; ++i)
        {
            if (m_Entries[i].hashCode >= 0)
                f(m_Entries[i].key, m_Entries[i].value);
        }
    }
    List<K>* GetKeys() const
    {
        auto* keys = List<K>::New(GetCount());
        ForEach([keys](const K& k, const V&) { keys->Add(k); });
        return keys;
    }
    int32_t GetVersion() const { return m_Version; }

    static void FillClass(Class* c);

private:
    static constexpr bool kAtomicEntries = Detail::kPlainData<K> && Detail::kPlainData<V>;

    static void CheckKey(const K& key)
    {
        if constexpr (IsManagedPointer<K>::value)
        {
            if (key == nullptr)
                RaiseArgumentNull("key");
        }
    }
    void Initialize(int32_t capacity)
    {
        int32_t size = Detail::NextPrimeCapacity(capacity);
        m_Buckets = ArrayOf<int32_t>::New(size);
        m_Entries = static_cast<Entry*>(AllocateManagedMemory(sizeof(Entry) * static_cast<size_t>(size), kAtomicEntries));
        m_Capacity = size;
        m_FreeList = -1;
    }
    int32_t FindEntry(const K& key) const
    {
        CheckKey(key);
        if (m_Buckets == nullptr)
            return -1;
        int32_t hash = KeyTraits<K>::Hash(key) & 0x7FFFFFFF;
        for (int32_t i = m_Buckets->GetUnchecked(hash % m_Buckets->GetLength()) - 1; i >= 0; i = m_Entries[i].next)
        {
            if (m_Entries[i].hashCode == hash && KeyTraits<K>::Equal(m_Entries[i].key, key))
                return i;
        }
        return -1;
    }
    void Insert(const K& key, const V& value, bool add)
    {
        CheckKey(key);
        if (m_Buckets == nullptr)
            Initialize(3);
        int32_t hash = KeyTraits<K>::Hash(key) & 0x7FFFFFFF;
        int32_t bucket = hash % m_Buckets->GetLength();
        for (int32_t i = m_Buckets->GetUnchecked(bucket) - 1; i >= 0; i = m_Entries[i].next)
        {
            if (m_Entries[i].hashCode == hash && KeyTraits<K>::Equal(m_Entries[i].key, key))
            {
                if (add)
                    RaiseArgument("An item with the same key has already been added.");
                m_Entries[i].value = value;
                ++m_Version;
                return;
            }
        }
        int32_t index;
        if (m_FreeCount > 0)
        {
            index = m_FreeList;
            m_FreeList = m_Entries[index].next;
            --m_FreeCount;
        }
        else
        {
            if (m_Count == m_Capacity)
            {
                Resize();
                bucket = hash % m_Buckets->GetLength();
            }
            index = m_Count++;
        }
        m_Entries[index] = Entry{hash, m_Buckets->GetUnchecked(bucket) - 1, key, value};
        m_Buckets->GetUnchecked(bucket) = index + 1;
        ++m_Version;
    }
    void Resize()
    {
        int32_t size = Detail::NextPrimeCapacity(m_Count * 2);
        auto buckets = ArrayOf<int32_t>::New(size);
        auto* entries = static_cast<Entry*>(AllocateManagedMemory(sizeof(Entry) * static_cast<size_t>(size), kAtomicEntries));
        std::copy(m_Entries, m_Entries + m_Count, entries);
        for (int32_t i = 0; i < m_Count; ++i)
        {
            if (entries[i].hashCode >= 0)
            {
                int32_t b = entries[i].hashCode % size;
                entries[i].next = buckets->GetUnchecked(b) - 1;
                buckets->GetUnchecked(b) = i + 1;
            }
        }
        m_Buckets = buckets;
        m_Entries = entries;
        m_Capacity = size;
    }

    ArrayOf<int32_t> m_Buckets = nullptr; // 1-based entry index per bucket, 0 = empty
    Entry* m_Entries = nullptr;            // collector memory, scanned unless plain data
    int32_t m_Count = 0;
    int32_t m_Capacity = 0;
    int32_t m_FreeList = -1;
    int32_t m_FreeCount = 0;
    int32_t m_Version = 0;
};

template<class T>
class HashSet : public ManagedObject
{
public:
    static HashSet* New()
    {
        auto* s = Managed::New<HashSet>();
        s->m_Map = Dictionary<T, uint8_t>::New();
        return s;
    }
    // False when the item was already there.
    bool Add(const T& item)
    {
        if (m_Map->ContainsKey(item))
            return false;
        m_Map->Add(item, 1);
        return true;
    }
    bool Contains(const T& item) const { return m_Map->ContainsKey(item); }
    bool Remove(const T& item) { return m_Map->Remove(item); }
    void Clear() { m_Map->Clear(); }
    int32_t GetCount() const { return m_Map->GetCount(); }
    template<class F>
    void ForEach(F f) const
    {
        m_Map->ForEach([&f](const T& k, uint8_t) { f(k); });
    }

    static void FillClass(Class* c);

private:
    Dictionary<T, uint8_t>* m_Map = nullptr;
};

template<class T>
class Queue : public ManagedObject
{
public:
    static Queue* New() { return Managed::New<Queue>(); }
    int32_t GetCount() const { return m_Size; }
    void Enqueue(T item)
    {
        if (m_Array == nullptr || m_Size == m_Array->GetLength())
        {
            int32_t capacity = m_Array ? m_Array->GetLength() * 2 : 4;
            auto a = ArrayOf<T>::New(capacity);
            for (int32_t i = 0; i < m_Size; ++i)
                a->GetUnchecked(i) = m_Array->GetUnchecked((m_Head + i) % m_Array->GetLength());
            m_Array = a;
            m_Head = 0;
            m_Tail = m_Size;
        }
        m_Array->GetUnchecked(m_Tail) = item;
        m_Tail = (m_Tail + 1) % m_Array->GetLength();
        ++m_Size;
        ++m_Version;
    }
    T Dequeue()
    {
        if (m_Size == 0)
            RaiseInvalidOperation("Queue empty.");
        T item = m_Array->GetUnchecked(m_Head);
        m_Array->GetUnchecked(m_Head) = T{};
        m_Head = (m_Head + 1) % m_Array->GetLength();
        --m_Size;
        ++m_Version;
        return item;
    }
    T Peek() const
    {
        if (m_Size == 0)
            RaiseInvalidOperation("Queue empty.");
        return m_Array->GetUnchecked(m_Head);
    }
    bool Contains(const T& item) const
    {
        for (int32_t i = 0; i < m_Size; ++i)
        {
            if (KeyTraits<T>::Equal(m_Array->GetUnchecked((m_Head + i) % m_Array->GetLength()), item))
                return true;
        }
        return false;
    }
    void Clear()
    {
        if (m_Array)
            std::fill(m_Array->begin(), m_Array->end(), T{});
        m_Head = m_Tail = m_Size = 0;
        ++m_Version;
    }

    static void FillClass(Class* c);

private:
    ArrayOf<T> m_Array = nullptr;
    int32_t m_Head = 0;
    int32_t m_Tail = 0;
    int32_t m_Size = 0;
    int32_t m_Version = 0;
};

template<class T>
class Stack : public ManagedObject
{
public:
    static Stack* New() { return Managed::New<Stack>(); }
    int32_t GetCount() const { return m_Size; }
    void Push(T item)
    {
        if (m_Array == nullptr || m_Size == m_Array->GetLength())
        {
            auto a = ArrayOf<T>::New(m_Array ? m_Array->GetLength() * 2 : 4);
            if (m_Size)
                std::copy(m_Array->begin(), m_Array->begin() + m_Size, a->begin());
            m_Array = a;
        }
        m_Array->GetUnchecked(m_Size++) = item;
        ++m_Version;
    }
    T Pop()
    {
        if (m_Size == 0)
            RaiseInvalidOperation("Stack empty.");
        T item = m_Array->GetUnchecked(--m_Size);
        m_Array->GetUnchecked(m_Size) = T{};
        ++m_Version;
        return item;
    }
    T Peek() const
    {
        if (m_Size == 0)
            RaiseInvalidOperation("Stack empty.");
        return m_Array->GetUnchecked(m_Size - 1);
    }
    bool Contains(const T& item) const
    {
        for (int32_t i = 0; i < m_Size; ++i)
        {
            if (KeyTraits<T>::Equal(m_Array->GetUnchecked(i), item))
                return true;
        }
        return false;
    }
    void Clear()
    {
        if (m_Array)
            std::fill(m_Array->begin(), m_Array->begin() + m_Size, T{});
        m_Size = 0;
        ++m_Version;
    }

    static void FillClass(Class* c);

private:
    ArrayOf<T> m_Array = nullptr;
    int32_t m_Size = 0;
    int32_t m_Version = 0;
};

// ---- classes of the instantiations ---------------------------------------------------------

namespace Detail
{
template<class C>
void FillCommon(Class* c)
{
    ClassAccess::SetParent(c, GetCorlibClasses().object);
    ClassAccess::SetInstanceSize(c, sizeof(C));
    ClassAccess::SetAllocator(c, &AllocateInstanceOf<C>);
}

template<class C>
const Class* GenericInstance(const Class* definition, std::initializer_list<const Class*> args)
{
    static std::atomic<const Class*> cached{nullptr};
    const Class* c = cached.load(std::memory_order_acquire);
    if (c)
        return c;
    for (const Class* a : args)
    {
        if (a == nullptr || definition == nullptr)
            return nullptr; // an argument class is not registered yet
    }
    c = ClassAccess::GetGenericInstance(definition, std::span<const Class* const>(args.begin(), args.size()), &C::FillClass);
    cached.store(c, std::memory_order_release);
    return c;
}
} // namespace Detail

template<class T>
void List<T>::FillClass(Class* c)
{
    Detail::FillCommon<List>(c);
    MethodBuilderAccess::AddField(c, "_items", kFieldPrivate, TypeDescOf<ArrayOf<T>>(), 16, nullptr);
    MethodBuilderAccess::AddField(c, "_size", kFieldPrivate, TypeDescOf<int32_t>(), 24, nullptr);
    MethodBuilderAccess::AddField(c, "_version", kFieldPrivate, TypeDescOf<int32_t>(), 28, nullptr);
    Detail::AddCallable(c, "get_Count", &List::GetCount, kMethodPublic);
    Detail::AddCallable(c, "Add", &List::Add, kMethodPublic);
    Detail::AddCallable(c, "Clear", &List::Clear, kMethodPublic);
    Detail::AddCallable(c, "RemoveAt", &List::RemoveAt, kMethodPublic);
    Detail::AddCallable(c, "set_Item", &List::Set, kMethodPublic);
    Detail::AddCallable(c, "ToArray", &List::ToArray, kMethodPublic);
}

template<class K, class V>
void Dictionary<K, V>::FillClass(Class* c)
{
    Detail::FillCommon<Dictionary>(c);
    Detail::AddCallable(c, "get_Count", &Dictionary::GetCount, kMethodPublic);
    Detail::AddCallable(c, "Clear", &Dictionary::Clear, kMethodPublic);
}

template<class T>
void HashSet<T>::FillClass(Class* c)
{
    Detail::FillCommon<HashSet>(c);
    Detail::AddCallable(c, "get_Count", &HashSet::GetCount, kMethodPublic);
    Detail::AddCallable(c, "Clear", &HashSet::Clear, kMethodPublic);
}

template<class T>
void Queue<T>::FillClass(Class* c)
{
    Detail::FillCommon<Queue>(c);
    Detail::AddCallable(c, "get_Count", &Queue::GetCount, kMethodPublic);
    Detail::AddCallable(c, "Enqueue", &Queue::Enqueue, kMethodPublic);
    Detail::AddCallable(c, "Dequeue", &Queue::Dequeue, kMethodPublic);
}

template<class T>
void Stack<T>::FillClass(Class* c)
{
    Detail::FillCommon<Stack>(c);
    Detail::AddCallable(c, "get_Count", &Stack::GetCount, kMethodPublic);
    Detail::AddCallable(c, "Push", &Stack::Push, kMethodPublic);
    Detail::AddCallable(c, "Pop", &Stack::Pop, kMethodPublic);
}

template<class T>
struct ManagedClassOf<List<T>>
{
    static const Class* Get() { return Detail::GenericInstance<List<T>>(GetCorlibClasses().listDefinition, {TypeClass<T>::Get()}); }
};
template<class K, class V>
struct ManagedClassOf<Dictionary<K, V>>
{
    static const Class* Get()
    {
        return Detail::GenericInstance<Dictionary<K, V>>(GetCorlibClasses().dictionaryDefinition,
                                                         {TypeClass<K>::Get(), TypeClass<V>::Get()});
    }
};
template<class T>
struct ManagedClassOf<HashSet<T>>
{
    static const Class* Get() { return Detail::GenericInstance<HashSet<T>>(GetCorlibClasses().hashSetDefinition, {TypeClass<T>::Get()}); }
};
template<class T>
struct ManagedClassOf<Queue<T>>
{
    static const Class* Get() { return Detail::GenericInstance<Queue<T>>(GetCorlibClasses().queueDefinition, {TypeClass<T>::Get()}); }
};
template<class T>
struct ManagedClassOf<Stack<T>>
{
    static const Class* Get() { return Detail::GenericInstance<Stack<T>>(GetCorlibClasses().stackDefinition, {TypeClass<T>::Get()}); }
};

// True for the corlib "List`1" class and its instances (the bridge's list test).
bool IsListClass(const Class* c);
bool IsDictionaryClass(const Class* c);
// The list class's element array field (the field at offset 16); null for other classes.
const Field* GetListItemsField(const Class* c);

} // namespace Managed
