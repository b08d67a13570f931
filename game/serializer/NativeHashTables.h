#pragma once
// The serializer's doubling hash sets and maps: the written-id set of a save (NativeIntSet) and the
// id-to-pointer and 64-bit maps. Slot counts as requested, doubled on growth; an Add of a present
// key changes nothing.

#include <cstdint>
#include <stdexcept>

#include "game/serializer/OpenHashTable.h"

template <class Key, class Value, class Policy>
class NativeHashMap : public SaveHashTable<Key, Value, Policy>
{
    using Base = SaveHashTable<Key, Value, Policy>;

public:
    NativeHashMap() = default;
    explicit NativeHashMap(int32_t capacity) { Init(capacity); }

    void Init(int32_t capacity) { Base::Initialize(capacity); }
    int32_t Count() const { return Base::GetCount(); }
    // False, and nothing changed, when the key is present. std::invalid_argument for key 0.
    bool Add(Key key, const Value& value)
    {
        if (key == 0)
            throw std::invalid_argument("hash map: key 0 cannot be stored");
        return Base::Insert(key, value, false);
    }
    bool TryGetValue(Key key, Value& value) const
    {
        const Value* found = Base::Find(key);
        value = found ? *found : Value();
        return found != nullptr;
    }
    void Dispose() { Base::Release(); }
};

template <class Key, class Policy>
class NativeHashSet : public SaveHashTable<Key, NoHashValue, Policy>
{
    using Base = SaveHashTable<Key, NoHashValue, Policy>;

public:
    NativeHashSet() = default;
    explicit NativeHashSet(int32_t capacity) { Init(capacity); }

    void Init(int32_t capacity) { Base::Initialize(capacity); }
    int32_t Count() const { return Base::GetCount(); }
    // True when the key was not yet present. std::invalid_argument for key 0.
    bool Add(Key key)
    {
        if (key == 0)
            throw std::invalid_argument("hash set: key 0 cannot be stored");
        return Base::Insert(key, NoHashValue(), false);
    }
    bool Contains(Key key) const { return Base::ContainsKey(key); }
    void Dispose() { Base::Release(); }
};

using NativeIntPtrMap = NativeHashMap<int32_t, void*, DoublingIntHashPolicy>;
using NativeLongMap = NativeHashMap<int64_t, int64_t, DoublingLongHashPolicy>;
using NativeLongSet = NativeHashSet<int64_t, DoublingLongHashPolicy>;
using NativeIntSet = NativeHashSet<int32_t, DoublingIntHashPolicy>;
