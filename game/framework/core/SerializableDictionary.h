#pragma once
// SerializableDictionary<K, V>: a dictionary whose entries the engine's serializer stores through
// two parallel arrays. Before the object is serialized the entries are copied into the arrays;
// after it was deserialized the dictionary is rebuilt from them and the arrays are dropped.
// Missing or unequal arrays leave the dictionary as it is.

#include <cstdint>

#include "platform/managed/Collections.h"

namespace GameFramework
{
template<class K, class V>
class SerializableDictionary : public Managed::Dictionary<K, V>
{
public:
    using Super = Managed::Dictionary<K, V>;

    static SerializableDictionary* New() { return Managed::New<SerializableDictionary>(); }

    // Clears, then adds every pair in order (a duplicate key is the dictionary's argument error).
    template<class Pairs>
    void CopyFrom(const Pairs& pairs)
    {
        this->Clear();
        for (const auto& [key, value] : pairs)
            this->Add(key, value);
    }

    void OnBeforeSerialize()
    {
        const int32_t n = this->GetCount();
        keys = Managed::ArrayOf<K>::New(n);
        values = Managed::ArrayOf<V>::New(n);
        int32_t i = 0;
        this->ForEach([&](const K& k, const V& v) {
            keys->GetUnchecked(i) = k;
            values->GetUnchecked(i) = v;
            ++i;
        });
    }

    void OnAfterDeserialize()
    {
        if (keys == nullptr || values == nullptr || keys->GetLength() != values->GetLength())
            return;
        this->Clear();
        for (int32_t i = 0; i < keys->GetLength(); ++i)
            this->Add(keys->GetUnchecked(i), values->GetUnchecked(i));
        keys = nullptr;
        values = nullptr;
    }

    Managed::ArrayOf<K> keys = nullptr;
    Managed::ArrayOf<V> values = nullptr;
};

// The stored pairs the game uses.
class StringBoolDictionary : public SerializableDictionary<Managed::String*, bool>
{
public:
    using Super = SerializableDictionary<Managed::String*, bool>;
};
class StringIntDictionary : public SerializableDictionary<Managed::String*, int32_t>
{
public:
    using Super = SerializableDictionary<Managed::String*, int32_t>;
};
class StringStringDictionary : public SerializableDictionary<Managed::String*, Managed::String*>
{
public:
    using Super = SerializableDictionary<Managed::String*, Managed::String*>;
};
class StringFloatDictionary : public SerializableDictionary<Managed::String*, float>
{
public:
    using Super = SerializableDictionary<Managed::String*, float>;
};
} // namespace GameFramework
