// Conservative reachability walk over the collector's heap.

#include "platform/managed/Liveness.h"

#include <gc.h>
#include <gc/gc_mark.h>

#include <unordered_set>
#include <vector>

#include "platform/managed/Metadata.h"

namespace Managed
{
struct LivenessState
{
    const Class* filter = nullptr;
    int32_t maxCount = 1;
    LivenessReportFn report = nullptr;
    void* userData = nullptr;
    LivenessWorldFn onWorldStarted = nullptr;
    std::unordered_set<const Class*> knownClasses;
    std::unordered_set<const void*> visited;
    std::vector<void*> pending;
    std::vector<ManagedObject*> batch;
};

namespace
{
void Flush(LivenessState* s)
{
    if (!s->batch.empty() && s->report)
        s->report(s->batch.data(), static_cast<int32_t>(s->batch.size()), s->userData);
    s->batch.clear();
}

void Consider(LivenessState* s, const void* candidate)
{
    void* base = GC_base(const_cast<void*>(candidate));
    if (base == nullptr || !s->visited.insert(base).second)
        return;
    s->pending.push_back(base);
}

void Drain(LivenessState* s)
{
    while (!s->pending.empty())
    {
        void* block = s->pending.back();
        s->pending.pop_back();
        size_t size = 0;
        int kind = GC_get_kind_and_size(block, &size);
        // A block that starts with a known class pointer at 8 is a managed object.
        if (size >= kObjectHeaderSize)
        {
            const Class* cls = *reinterpret_cast<const Class* const*>(static_cast<uint8_t*>(block) + 8);
            if (s->knownClasses.count(cls) && s->filter && cls->IsSubclassOf(s->filter, false))
            {
                s->batch.push_back(static_cast<ManagedObject*>(block));
                if (static_cast<int32_t>(s->batch.size()) >= s->maxCount)
                    Flush(s);
            }
        }
        if (kind == 0) // pointer-free block: strings, primitive arrays
            continue;
        auto* words = static_cast<void* const*>(block);
        for (size_t i = 0; i < size / sizeof(void*); ++i)
            Consider(s, words[i]);
    }
}

void AddClassTree(LivenessState* s, const Class* c)
{
    if (c == nullptr || !s->knownClasses.insert(c).second)
        return;
    for (const Class* n : c->GetNestedClasses())
        AddClassTree(s, n);
}
} // namespace

LivenessState* LivenessBegin(const Class* filter, int32_t maxCount, LivenessReportFn report, void* userData,
                             LivenessWorldFn onWorldStopped, LivenessWorldFn onWorldStarted)
{
    auto* s = new LivenessState();
    s->filter = filter;
    s->maxCount = maxCount > 0 ? maxCount : 1;
    s->report = report;
    s->userData = userData;
    s->onWorldStarted = onWorldStarted;
    for (const Image* image : GetImages())
    {
        for (const Class* c : image->GetClasses())
            AddClassTree(s, c);
    }
    GC_disable();
    if (onWorldStopped)
        onWorldStopped();
    return s;
}

void LivenessScanFromRoot(ManagedObject* root, LivenessState* s)
{
    if (s == nullptr || root == nullptr)
        return;
    Consider(s, root);
    Drain(s);
}

void LivenessScanStatics(LivenessState* s)
{
    if (s == nullptr)
        return;
    for (const Class* c : s->knownClasses)
    {
        for (const Field* f : c->GetFields())
        {
            if (!f->IsStatic() || f->GetStaticAddress() == nullptr)
                continue;
            const Class* type = f->GetType().GetClass();
            size_t bytes = type ? type->GetStorageSize() : sizeof(void*);
            auto* words = static_cast<void* const*>(f->GetStaticAddress());
            for (size_t i = 0; i < bytes / sizeof(void*); ++i)
                Consider(s, words[i]);
        }
    }
    Drain(s);
}

void LivenessEnd(LivenessState* s)
{
    if (s == nullptr)
        return;
    Flush(s);
    if (s->onWorldStarted)
        s->onWorldStarted();
    GC_enable();
    delete s;
}

} // namespace Managed
