#pragma once
// PPtrRemapTransfer: runs a class's transfer routine for its object references only. Each reference
// is handed, with the meta flags in force, to a functor whose answer may be written back. With a
// remapping functor this rewrites references after cloning or loading; with IDCollectorFunctor it
// gathers the objects an object depends on.

#include <set>

#include "serialization/SerializationTypes.h"
#include "serialization/TransferBase.h"

class GenerateIDFunctor
{
public:
    virtual int32_t GenerateID(int32_t instanceID, uint32_t metaFlags) = 0;
    virtual ~GenerateIDFunctor() = default;
};

class PPtrRemapTransfer
{
public:
    static constexpr bool kIsReading = false;
    static constexpr bool kIsWriting = false;
    static constexpr bool kIsConvertingRead = false;
    static constexpr bool kIsTypeTreeBuild = false;
    static constexpr bool kIsRemap = true;

    PPtrRemapTransfer(uint32_t options, bool writeBack, GenerateIDFunctor* functor = nullptr)
        : m_Options(options), m_WriteBack(writeBack), m_Functor(functor)
    {
        m_MetaFlags.reserve(4);
        m_MetaFlags.push_back(0);
    }

    void SetGenerateIDFunctor(GenerateIDFunctor* functor) { m_Functor = functor; }
    GenerateIDFunctor* GetGenerateIDFunctor() const { return m_Functor; }

    uint32_t GetOptions() const { return m_Options; }
    uint32_t GetFlags() const { return m_Options; }
    // Classes that rebuild state from references they read do so only when results are written back.
    bool IsReading() const { return m_WriteBack; }
    // Classes fill their serialized form before visiting it, as for a write.
    bool IsWriting() const { return true; }
    bool IsRemapPPtrTransfer() const { return true; }
    bool IsWritingBack() const { return m_WriteBack; }

    void PushMetaFlag(uint32_t flags) { m_MetaFlags.push_back(m_MetaFlags.back() | flags); }
    void PopMetaFlag() { m_MetaFlags.pop_back(); }
    uint32_t GetMetaFlags() const { return m_MetaFlags.back(); }

    void SetVersion(int) {}
    bool IsStoredVersionCurrent() const { return true; }
    bool IsVersion(int) const { return false; }
    bool IsVersionAtMost(int) const { return false; }
    void AddMetaFlag(uint32_t) {}
    void Align() {}
    void TransferTypelessDataHeader(uint32_t&, const char*, uint32_t = 0) {}
    void TransferTypelessDataBytes(uint32_t, const void*) {}
    void TransferStreamingInfo(int, const char*, StreamingInfo&, void* = nullptr) {}

    template<class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = 0);
    template<class T>
    void Transfer(const T& data, const char* name, uint32_t metaFlags = 0)
    {
        Transfer(const_cast<T&>(data), name, metaFlags);
    }

private:
    uint32_t m_Options;
    bool m_WriteBack;
    GenerateIDFunctor* m_Functor;
    dynamic_array<uint32_t> m_MetaFlags{kMemSerialization};
};

template<class T>
void PPtrRemapTransfer::Transfer(T& data, const char*, uint32_t metaFlags)
{
    constexpr TransferShape shape = ShapeOf<T>();
    if constexpr (shape == TransferShape::kBasic || shape == TransferShape::kString)
        return;
    else
    {
        if (metaFlags != 0)
            PushMetaFlag(metaFlags);
        if constexpr (shape == TransferShape::kPPtr)
        {
            int32_t id = m_Functor->GenerateID(data.GetInstanceID(), GetMetaFlags());
            if (m_WriteBack)
                data.SetInstanceID(id);
        }
        else if constexpr (shape == TransferShape::kObjectPointer)
        {
            typedef std::remove_cv_t<std::remove_pointer_t<T> > ObjectType;
            int32_t id = m_Functor->GenerateID(data != nullptr ? data->GetInstanceID() : 0, GetMetaFlags());
            if (m_WriteBack)
            {
                Object* o = ResolveDirectObjectPointer(id, (m_Options & kLoadingObjects) != 0);
                data = o != nullptr && o->IsDerivedFrom(TypeOf<ObjectType>()) ? static_cast<ObjectType*>(o) : nullptr;
            }
        }
        else if constexpr (shape == TransferShape::kContainer)
        {
            typedef TransferDetail::ContainerTraits<T> Traits;
            typedef typename Traits::element_type Element;
            constexpr TransferShape elementShape = ShapeOf<Element>();
            if constexpr (elementShape != TransferShape::kBasic && elementShape != TransferShape::kString)
            {
                if constexpr (Traits::kIsAssociative)
                {
                    // Elements of sets and maps are keys: rebuild the container from the remapped copies.
                    T rebuilt;
                    for (auto& element : data)
                    {
                        Element copy(element);
                        Transfer(copy, "data", 0);
                        rebuilt.insert(std::move(copy));
                    }
                    if (m_WriteBack)
                        data.swap(rebuilt);
                }
                else
                {
                    for (auto& element : data)
                        Transfer(element, "data", 0);
                }
            }
        }
        else
            SerializeTraits<T>::Transfer(data, *this);
        if (metaFlags != 0)
            PopMetaFlag();
    }
}

// Gathers instance IDs by following strong references (meta flag 0x40), depth first. The walk keeps
// its own stack, so deep reference chains cannot exhaust the thread's stack.
class IDCollectorFunctor : public GenerateIDFunctor
{
public:
    explicit IDCollectorFunctor(std::set<int32_t>& ids) : m_IDs(ids) {}
    int32_t GenerateID(int32_t instanceID, uint32_t metaFlags) override;

private:
    friend void CollectReferencedObjects(Object& object, std::set<int32_t>& ids);
    void Drain();

    std::set<int32_t>& m_IDs;
    dynamic_array<Object*> m_Pending{kMemTempAlloc};
    bool m_Draining = false;
};

// The object's own instance ID and, transitively, those of every object reached through strong
// references.
void CollectReferencedObjects(Object& object, std::set<int32_t>& ids);
