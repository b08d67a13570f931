#pragma once
// DelayedCallManager: runs callbacks later on behalf of an object (script invocations after a delay
// or repeatedly, resumed script routines, start calls of script behaviours, delayed destruction).
// Every call belongs to an object by instance ID and is dropped, with its clean-up, when that object
// no longer exists when the call is due. The player loop runs one pass per point of the frame; each
// call names the passes (mode bits) in which it may run.

#include <cstdint>
#include <map>
#include <memory>
#include <new>
#include <vector>

#include "Runtime/Allocator/MemoryPool.h"
#include "Runtime/BaseClasses/GameManager.h"

class DelayedCallManager : public GlobalGameManager
{
    DECLARE_NATIVE_CLASS(DelayedCallManager, GlobalGameManager, DelayedCallManager)
public:
    // The work: (object, user data) -> int. For a one-shot call the answer is informational.
    typedef int (*Callback)(Object* object, void* userData);
    // Releases the user data when the entry leaves for good.
    typedef void (*CleanupFunc)(void* userData);
    // Tells whether an entry's user data matches the argument (lowest bit of the answer).
    typedef int (*MatchFunc)(void* userData, void* argument);

    enum Mode : uint32_t
    {
        kRunFixedFrameRate = 1,    // fixed-rate pass; the delay counts on the fixed clock
        kRunDynamicFrameRate = 2,  // dynamic-rate pass; the delay counts on the frame clock
        kRunStartupFrame = 4,      // start-up-frame pass
        kWaitForNextFrame = 8,     // not before the next frame (renewed at each repetition)
        kAfterLoadingCompleted = 16,
        kEndOfFrame = 32,          // the pass just before the frame is presented
        kRunOnClearAll = 64,       // runs when the manager is cleared, if its object still exists
    };

    struct Entry
    {
        double time = 0.0;
        int64_t frame = -1;
        float repeatRate = 0.0f;
        bool repeat = false;
        void* userData = nullptr;
        Callback callback = nullptr;
        CleanupFunc cleanup = nullptr;
        int32_t objectID = 0;
        uint32_t mode = 0;
        int32_t stamp = 0;
    };

    explicit DelayedCallManager(MemLabelId label);
    ~DelayedCallManager() override;

    // Base time: with bit 1 the fixed clock, with bit 2 the frame clock when smaller, with neither
    // the active clock. Due at delay + base; with bit 8 not before the next frame.
    void ScheduleCall(Callback callback, int32_t objectID, void* userData, CleanupFunc cleanup, uint32_t mode, float delay,
                      float repeatRate);
    // Removes (with clean-up) every entry of that object and callback that the matcher, when given,
    // accepts. Safe during a pass.
    void CancelCalls(int32_t objectID, Callback callback, MatchFunc matcher = nullptr, void* matchArgument = nullptr);
    void CancelCallsOfEither(int32_t objectID, Callback a, Callback b);
    bool HasCall(int32_t objectID, Callback callback, MatchFunc matcher = nullptr, void* matchArgument = nullptr) const;

    // One pass over the due entries whose mode has a bit of passMask.
    virtual void Update(uint32_t passMask);
    // Runs the run-on-clear entries of live objects and cleans every entry up.
    void ClearAll();
    // Clears, then the manager part.
    void CleanupBeforeDestroy() override;

    size_t GetCallCount() const { return m_Calls.size(); }
    int32_t GetPassCounter() const { return m_PassCounter; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer) { Super::Transfer(transfer); }

private:
    // Entries come and go by the thousand (a level starting up schedules one start call per script
    // behaviour), so the tree's nodes are recycled through a pool the manager owns instead of the
    // general heap. The pool is made on the first node, sized for the node type.
    template<class T>
    class NodeAllocator
    {
    public:
        typedef T value_type;
        explicit NodeAllocator(std::unique_ptr<MemoryPool>* pool) noexcept : m_Pool(pool) {}
        template<class U>
        NodeAllocator(const NodeAllocator<U>& other) noexcept : m_Pool(other.m_Pool) {}
        T* allocate(size_t n)
        {
            if (n != 1)
                return static_cast<T*>(::operator new(n * sizeof(T)));
            if (*m_Pool == nullptr)
                *m_Pool = std::make_unique<MemoryPool>(kMemManager, static_cast<uint32_t>(sizeof(T)), 16 * 1024,
                                                       static_cast<uint32_t>(alignof(T) > 16 ? alignof(T) : 16));
            void* p = (*m_Pool)->Allocate();
            if (p == nullptr)
                throw std::bad_alloc();
            return static_cast<T*>(p);
        }
        void deallocate(T* p, size_t n) noexcept
        {
            if (n != 1)
                ::operator delete(p);
            else
                (*m_Pool)->Deallocate(p);
        }
        template<class U>
        bool operator==(const NodeAllocator<U>& other) const noexcept { return m_Pool == other.m_Pool; }
        template<class U>
        bool operator!=(const NodeAllocator<U>& other) const noexcept { return m_Pool != other.m_Pool; }
        std::unique_ptr<MemoryPool>* m_Pool;
    };
    typedef std::multimap<double, Entry, std::less<double>, NodeAllocator<std::pair<const double, Entry>>> Container;
    void EraseEntry(Container::iterator it);
    // Equal times keep their scheduling order; most entries are due no earlier than the last one,
    // so insertion tries the end first.
    Container::iterator Insert(const Entry& e) { return m_Calls.emplace_hint(m_Calls.end(), e.time, e); }

    // Declared before the container so that it outlives the container's nodes.
    std::unique_ptr<MemoryPool> m_NodePool;
    Container m_Calls;
    Container::iterator m_Next;
    int32_t m_PassCounter = 0;
    bool m_InPass = false;
    std::vector<Container::iterator> m_OuterNext;
};

// The manager in context slot 8.
DelayedCallManager& GetDelayedCallManager();
DelayedCallManager* GetDelayedCallManagerPtr();

// The clocks the manager reads. By default they come from the source the time library installs (the
// time manager in context slot 7; all zero without one or before the time library is bound); tests
// and tools may install their own source over it.
struct DelayedCallClocks
{
    double fixedTime = 0.0;  // fixed clock
    double frameTime = 0.0;  // frame clock
    double activeTime = 0.0; // the frame's time, or the fixed step's during a fixed step
    int64_t frameCount = 0;
};
typedef void (*DelayedCallClockFunc)(DelayedCallClocks& clocks);
// Null restores the default source.
void SetDelayedCallClockFunc(DelayedCallClockFunc func);
// The default source; installed by the time library when its time manager class is bound, so the
// object model needs no link to the time library.
void SetDefaultDelayedCallClockFunc(DelayedCallClockFunc func);
DelayedCallClocks ReadDelayedCallClocks();

// Pass masks of the player-loop steps.
enum DelayedCallPass : uint32_t
{
    kDelayedPassStartupFrame = 4,   // "ScriptRunDelayedStartupFrame"
    kDelayedPassFixedFrameRate = 1, // "ScriptRunDelayedFixedFrameRate"
    kDelayedPassDynamicFrameRate = 2, // "ScriptRunDelayedDynamicFrameRate" (Update and PostLateUpdate)
    kDelayedPassEndOfFrame = 32,    // "PresentAfterDraw"
    kDelayedPassAfterLoading = 16,  // completion of a scene load
};

// Binds the class's factory. Call before RegisterAllClasses.
void BindDelayedCallManagerClass();
