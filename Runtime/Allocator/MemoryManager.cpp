// Minimal entry points over the system heap; replaced by the memory manager.
#include "Runtime/Allocator/MemoryMacros.h"

#include <cstdlib>
#include <cstring>

static const char* const kLabelNames[kMemLabelCount] = {
#define DO_LABEL(num, name) #name,
#include "Runtime/Allocator/MemoryLabels.def"
#undef DO_LABEL
};

const char* GetMemLabelName(MemLabelId label)
{
    if (label.identifier < 0 || label.identifier >= kMemLabelCount)
        return "Custom";
    return kLabelNames[label.identifier];
}

void* MallocWithLabelOptions(size_t size, size_t alignment, MemLabelId, int, const char*, int)
{
    alignment = ((alignment - 1) | 15) + 1;
    void* p = nullptr;
    if (posix_memalign(&p, alignment, size ? size : 1) != 0)
        return nullptr;
    return p;
}

void* MallocWithLabel(size_t size, MemLabelId label, size_t alignment, const char* file, int line)
{
    return MallocWithLabelOptions(size, alignment, label, 0, file, line);
}

void* ReallocWithLabel(void* ptr, size_t size, size_t, MemLabelId, int, const char*, int)
{
    return std::realloc(ptr, size);
}

void FreeWithLabel(void* ptr, MemLabelId) { std::free(ptr); }
void FreeWithLabelNoexcept(void* ptr, MemLabelId) noexcept { std::free(ptr); }
