#pragma once
// Small stand-ins for the tests of the serializer's generic routines: a save and a load context
// that carry only a writer or a reader, and fixed-size and growable containers reached through
// SaveContainer.

#include <cstdint>
#include <memory>
#include <vector>

#include "game/serializer/SaveContainers.h"
#include "game/serializer/TaggedBinaryReader.h"
#include "game/serializer/TaggedBinaryWriter.h"

struct TestSaveContext
{
    TaggedBinaryWriter writer{ 0 };
    TaggedBinaryWriter& GetWriter() { return writer; }
    std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(writer.GetBuffer(), writer.GetBuffer() + writer.GetLength()); }
};

struct TestLoadContext
{
    // Keeps its own copy of the bytes.
    explicit TestLoadContext(std::vector<uint8_t> bytes) : data(std::move(bytes)), reader(data.data(), static_cast<int32_t>(data.size())) {}
    std::vector<uint8_t> data;
    TaggedBinaryReader reader;
    TaggedBinaryReader& GetReader() { return reader; }
};

// Containers made by readers are kept here so the tests need not free them.
template <class C>
C* KeepForTest(C* c)
{
    static std::vector<std::unique_ptr<C>> s_Kept;
    s_Kept.emplace_back(c);
    return c;
}

// Fixed length, like an array.
template <class E>
struct TestArray
{
    std::vector<E> items;
};

// Capacity and count, like a list.
template <class E>
struct TestList
{
    std::vector<E> items;
    size_t capacity = 0;
};

// Number of containers the readers created (to prove a refused count allocates nothing).
inline int g_ContainersCreated = 0;

template <class E>
struct SaveContainer<TestArray<E>>
{
    using Element = E;
    static int32_t Count(const TestArray<E>* c) { return static_cast<int32_t>(c->items.size()); }
    static E Get(const TestArray<E>* c, int32_t i) { return c->items[static_cast<size_t>(i)]; }
    static const E* Data(const TestArray<E>* c) { return c->items.data(); }
    static TestArray<E>* CreateForRead(int32_t n)
    {
        ++g_ContainersCreated;
        auto* c = KeepForTest(new TestArray<E>());
        c->items.resize(static_cast<size_t>(n));
        return c;
    }
    static void Store(TestArray<E>* c, int32_t i, const E& v) { c->items[static_cast<size_t>(i)] = v; }
    static TestArray<E>* CreateFilled(int32_t n, E** data)
    {
        TestArray<E>* c = CreateForRead(n);
        *data = c->items.data();
        return c;
    }
};

template <class E>
struct SaveContainer<TestList<E>>
{
    using Element = E;
    static int32_t Count(const TestList<E>* c) { return static_cast<int32_t>(c->items.size()); }
    static E Get(const TestList<E>* c, int32_t i) { return c->items[static_cast<size_t>(i)]; }
    static const E* Data(const TestList<E>* c) { return c->items.data(); }
    static TestList<E>* CreateForRead(int32_t n)
    {
        ++g_ContainersCreated;
        auto* c = KeepForTest(new TestList<E>());
        c->capacity = static_cast<size_t>(n);
        c->items.reserve(c->capacity);
        return c;
    }
    static void Store(TestList<E>* c, int32_t, const E& v) { c->items.push_back(v); }
    static TestList<E>* CreateFilled(int32_t n, E** data)
    {
        TestList<E>* c = CreateForRead(n);
        c->items.resize(static_cast<size_t>(n));
        *data = c->items.data();
        return c;
    }
};
