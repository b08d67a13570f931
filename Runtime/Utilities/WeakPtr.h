#pragma once
// The shared block behind weak references to an object: reference-counted across threads, freed
// with its own memory label when the last reference goes. Each referenced class derives
// WeakPtr<T>::SharedData and adds the pointer to the object, which the object clears when it is
// destroyed; weak references read that pointer.

#include <cstdint>
#include "Runtime/Allocator/MemoryMacros.h"

class WeakPtrSharedData
{
public:
    explicit WeakPtrSharedData(MemLabelId label) : m_Label(label) {}
    virtual ~WeakPtrSharedData() = default;
    WeakPtrSharedData(const WeakPtrSharedData&) = delete;
    WeakPtrSharedData& operator=(const WeakPtrSharedData&) = delete;

    void Retain() { __atomic_add_fetch(&m_RefCount, 1, __ATOMIC_RELAXED); }
    // Frees the block (with its label) when this was the last reference.
    void Release()
    {
        if (__atomic_sub_fetch(&m_RefCount, 1, __ATOMIC_ACQ_REL) == 0)
        {
            const MemLabelId label = m_Label;
            this->~WeakPtrSharedData();
            FreeWithLabel(this, label);
        }
    }
    int32_t GetRefCount() const { return __atomic_load_n(&m_RefCount, __ATOMIC_ACQUIRE); }
    MemLabelId GetLabel() const { return m_Label; }

private:
    MemLabelId m_Label;
    int32_t m_RefCount = 1;
};

template<typename T>
class WeakPtr
{
public:
    class SharedData : public WeakPtrSharedData
    {
    public:
        SharedData(MemLabelId label, T* object) : WeakPtrSharedData(label), m_Object(object) {}
        // The referenced object, null once it is destroyed.
        T* Get() const { return __atomic_load_n(&m_Object, __ATOMIC_ACQUIRE); }
        // Called by the object when it is destroyed.
        void Clear() { __atomic_store_n(&m_Object, static_cast<T*>(nullptr), __ATOMIC_RELEASE); }

    private:
        T* m_Object;
    };
};
