#pragma once
// The system allocator: every block comes straight from the system heap. It serves the process
// before the memory manager is active (the bootstrap allocator) and label 9 afterwards.
// Ownership is tracked exactly: the system heap cannot be asked safely about a pointer it did
// not hand out. It keeps no statistics.

#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/StripedPointerSet.h"

class IphoneNewLabelAllocator : public BaseAllocator
{
public:
    explicit IphoneNewLabelAllocator(const char* name = "IOS new_delete") : BaseAllocator(name) {}

    void* Allocate(size_t size, int align) override;
    void* Reallocate(void* p, size_t size, int align) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    // The heap's size of the block (at least the requested size).
    size_t GetPtrSize(const void* p) const override;

private:
    bool Track(void* p);
    bool Untrack(void* p);
    // Striped by address region so that threads do not serialise on one lock.
    StripedPointerSet m_Owned;
};
