// Start-up, allocation, threads, collector and the invoke boundary of the managed runtime.

#include "platform/managed/Runtime.h"

#include <gc.h>
#include <pthread.h>

#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <mutex>
#include <new>
#include <vector>

#include "platform/managed/Corlib.h"
#include "platform/managed/Exceptions.h"
#include "platform/managed/GCHandle.h"
#include "platform/managed/TypeTraits.h"

namespace Managed
{
namespace
{
constexpr size_t kInitialHeapBytes = 32u << 20;
std::once_flag g_InitOnce;
RuntimeOptions g_Options;
std::atomic<bool> g_Initialized{false};
pthread_t g_MainThread;
std::atomic<LogHandler> g_LogHandler{nullptr};
uint32_t g_OutOfMemoryHandle = kNoGCHandle;

// Per-thread record; its presence (attached) is what the bridge asks for.
struct ThreadRecord
{
    bool attached = false;
    bool registeredByUs = false;
    ~ThreadRecord()
    {
        // A thread that attached itself must leave the collector's list before it dies, or the
        // next collection would try to stop a thread that no longer exists.
        if (attached && registeredByUs)
            GC_unregister_my_thread();
    }
};
thread_local ThreadRecord t_Thread;

// ---- finalizer thread ----
// The thread waits on these for the life of the process; they are never destroyed, so that
// exit does not wait on a condition variable the thread still sleeps on.
struct FinalizerSync
{
    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable done;
    uint64_t requests = 0;
    uint64_t passes = 0;
};
FinalizerSync& g_Fin = *new FinalizerSync();

void OnFinalizersPending()
{
    {
        std::lock_guard<std::mutex> lock(g_Fin.mutex);
        ++g_Fin.requests;
    }
    g_Fin.wake.notify_one();
}

void* FinalizerThreadMain(void*)
{
    pthread_setname_np(pthread_self(), "GC Finalizer");
    t_Thread.attached = true; // created through the collector's thread wrapper
    std::unique_lock<std::mutex> lock(g_Fin.mutex);
    for (;;)
    {
        g_Fin.wake.wait(lock, [] { return g_Fin.requests > g_Fin.passes; });
        uint64_t target = g_Fin.requests;
        lock.unlock();
        while (GC_invoke_finalizers() > 0)
        {
        }
        lock.lock();
        g_Fin.passes = target;
        g_Fin.done.notify_all();
    }
    return nullptr;
}

void FinalizerThunk(void* object, void*)
{
    auto* o = static_cast<ManagedObject*>(object);
    FinalizeFn fn = o->GetClass() ? o->GetClass()->GetFinalizer() : nullptr;
    if (fn == nullptr)
        return;
    try
    {
        fn(o);
    }
    catch (const ManagedThrow& thrown)
    {
        ReportUnhandledException(thrown.GetException());
    }
    catch (...)
    {
        LogMessage(LogLevel::Error, "A finalizer of '%s' threw a native exception.", o->GetClass()->GetFullName().c_str());
    }
}

void DefaultLog(LogLevel level, const char* message)
{
    const char* tag = level == LogLevel::Error ? "error" : level == LogLevel::Warning ? "warning" : "info";
    std::fprintf(stderr, "[managed %s] %s\n", tag, message);
}

[[noreturn]] void RaiseOutOfMemory()
{
    ManagedObject* oom = GetHandleTarget(g_OutOfMemoryHandle);
    if (oom == nullptr)
    {
        std::fprintf(stderr, "Out of memory before the managed runtime started\n");
        std::abort();
    }
    Raise(oom);
}
} // namespace

void InitializeRuntime()
{
    InitializeRuntime(RuntimeOptions());
}

void InitializeRuntime(const RuntimeOptions& options)
{
    std::call_once(g_InitOnce, [&options] {
        g_Options = options;
        GC_set_finalize_on_demand(1);
        GC_set_finalizer_notifier(&OnFinalizersPending);
        // No collection inside GC_INIT: there is nothing to collect yet, and its root scan of
        // every loaded image's data was the largest single cost of starting the runtime. The
        // heap is widened to its start size right below anyway, so the few pages that
        // collection would have black-listed are a small part of it; the first real
        // collection black-lists as usual.
        GC_set_dont_precollect(1);
        GC_INIT();
        GC_allow_register_threads();
        // Start with room for a scene's worth of script objects, so that start-up does not
        // run a collection for every few hundred kilobytes allocated.
        GC_expand_hp(kInitialHeapBytes);
        g_MainThread = pthread_self();
        t_Thread.attached = true;

        pthread_t finalizer;
        if (pthread_create(&finalizer, nullptr, &FinalizerThreadMain, nullptr) == 0)
            pthread_detach(finalizer);
        else
            LogMessage(LogLevel::Error, "Could not start the GC Finalizer thread");

        RegisterCorlib();
        // Made ahead of need: when the heap is exhausted there is no room to make it.
        g_OutOfMemoryHandle = NewStrongHandle(CreateException(GetCorlibImage(), "System", "OutOfMemoryException", nullptr));
        g_Initialized.store(true, std::memory_order_release);
    });
}

bool IsRuntimeInitialized()
{
    return g_Initialized.load(std::memory_order_acquire);
}

const RuntimeOptions& GetRuntimeOptions()
{
    return g_Options;
}

void SetApplicationConfiguration(const std::string& configuration)
{
    g_Options.applicationConfiguration = configuration;
}

// ---- log -----------------------------------------------------------------------------------

void SetLogHandler(LogHandler handler)
{
    g_LogHandler.store(handler);
}

void LogMessage(LogLevel level, const char* format, ...)
{
    char buffer[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    LogHandler h = g_LogHandler.load();
    (h ? h : &DefaultLog)(level, buffer);
}

void FailUnregisteredClass(const char* what)
{
    LogMessage(LogLevel::Error, "Managed class used before it was registered: %s", what);
    std::abort();
}

// ---- allocation ----------------------------------------------------------------------------

void* AllocateManagedMemory(size_t size, bool atomic)
{
    void* p = atomic ? GC_MALLOC_ATOMIC(size) : GC_MALLOC(size);
    if (p == nullptr)
        RaiseOutOfMemory();
    if (atomic)
        std::memset(p, 0, size);
    return p;
}

void FinishManagedObject(ManagedObject* object, const Class* cls)
{
    ObjectAccess::SetClass(object, cls);
    if (cls->GetFinalizer())
        GC_register_finalizer_no_order(object, &FinalizerThunk, nullptr, nullptr, nullptr);
}

ManagedObject* AllocateObject(const Class* cls)
{
    if (cls == nullptr || cls->IsInterface() || cls->IsArray())
        return nullptr;
    try
    {
        if (cls->IsValueType())
        {
            std::vector<uint8_t> zero(cls->GetValueSize(), 0);
            return BoxValue(cls, zero.data());
        }
        if (cls->IsAbstract() || cls->GetAllocator() == nullptr)
            return nullptr;
        RunClassConstructor(cls);
        return cls->GetAllocator()(cls);
    }
    catch (const ManagedThrow&)
    {
        return nullptr;
    }
}

bool RunDefaultConstructor(ManagedObject* object, ManagedObject** exception)
{
    if (exception)
        *exception = nullptr;
    if (object == nullptr)
        return true;
    const Method* ctor = nullptr;
    for (const Class* c = object->GetClass(); c && ctor == nullptr; c = c->GetParent())
        ctor = c->GetDefaultConstructor();
    if (ctor == nullptr)
        return true;
    ManagedObject* thrown = nullptr;
    Invoke(ctor, object, nullptr, &thrown);
    if (exception)
        *exception = thrown;
    return thrown == nullptr;
}

ManagedObject* BoxValue(const Class* cls, const void* value)
{
    if (cls == nullptr)
        FailUnregisteredClass("BoxValue of a value type without class");
    size_t size = kObjectHeaderSize + cls->GetValueSize();
    void* memory = AllocateManagedMemory(size < sizeof(BoxedValue) ? sizeof(BoxedValue) : size, !cls->HasReferences());
    auto* box = ::new (memory) BoxedValue();
    FinishManagedObject(box, cls);
    if (cls->GetValueSize())
        std::memcpy(box->GetData(), value, cls->GetValueSize());
    return box;
}

ManagedObject* IsInstanceOf(ManagedObject* object, const Class* cls)
{
    if (object == nullptr || cls == nullptr)
        return nullptr;
    return object->GetClass()->IsSubclassOf(cls, true) ? object : nullptr;
}

ManagedObject* CastTo(ManagedObject* object, const Class* cls)
{
    if (object == nullptr)
        return nullptr;
    if (IsInstanceOf(object, cls) == nullptr)
        RaiseInvalidCast(object->GetClass(), cls);
    return object;
}

// ---- threads -------------------------------------------------------------------------------

void AttachCurrentThread()
{
    if (t_Thread.attached)
        return;
    GC_stack_base base;
    if (GC_get_stack_base(&base) != GC_SUCCESS)
    {
        LogMessage(LogLevel::Error, "Cannot attach a thread to the managed runtime: its stack is unknown");
        return;
    }
    int r = GC_register_my_thread(&base);
    t_Thread.attached = true;
    t_Thread.registeredByUs = (r == GC_SUCCESS);
}

void DetachCurrentThread()
{
    if (!t_Thread.attached || pthread_equal(pthread_self(), g_MainThread))
        return;
    GC_unregister_my_thread();
    t_Thread.attached = false;
    t_Thread.registeredByUs = false;
}

bool IsCurrentThreadAttached()
{
    return t_Thread.attached;
}

const void* GetCurrentThreadRecord()
{
    return t_Thread.attached ? &t_Thread : nullptr;
}

bool IsMainThread()
{
    return g_Initialized.load(std::memory_order_acquire) && pthread_equal(pthread_self(), g_MainThread);
}

ThreadAttachScope::ThreadAttachScope()
{
    AttachCurrentThread();
}

// ---- collector -----------------------------------------------------------------------------

void CollectGarbage()
{
    GC_gcollect();
}

void WaitForPendingFinalizers()
{
    std::unique_lock<std::mutex> lock(g_Fin.mutex);
    if (GC_should_invoke_finalizers())
    {
        ++g_Fin.requests;
        g_Fin.wake.notify_one();
    }
    uint64_t target = g_Fin.requests;
    g_Fin.done.wait(lock, [target] { return g_Fin.passes >= target; });
}

uint64_t GetHeapSize()
{
    return GC_get_heap_size();
}

uint64_t GetUsedHeapSize()
{
    return GC_get_heap_size() - GC_get_free_bytes();
}

// ---- invocation ----------------------------------------------------------------------------

const Method* GetVirtualMethod(const ManagedObject* object, const Method* method)
{
    if (object == nullptr || method == nullptr || method->IsStatic())
        return method;
    const Class* owner = method->GetDeclaringClass();
    if (!method->IsVirtual() && !method->IsAbstract() && !(owner && owner->IsInterface()))
        return method;
    for (const Class* c = object->GetClass(); c; c = c->GetParent())
    {
        for (const Method* m : c->GetMethods())
        {
            if (m->GetInvoker() && !m->IsStatic() && m->GetParamCount() == method->GetParamCount() &&
                m->GetName() == method->GetName())
                return m;
        }
    }
    return method;
}

static void StoreException(ManagedObject** slot, ManagedObject* exception)
{
    if (slot)
        *slot = exception;
    else
        ReportUnhandledException(exception);
}

ManagedObject* Invoke(const Method* method, void* target, void** args, ManagedObject** exception)
{
    if (exception)
        *exception = nullptr;
    try
    {
        if (method == nullptr)
            RaiseNullReference();
        const Method* m = method;
        if (m->IsInstance())
        {
            if (target == nullptr)
                RaiseNullReference();
            const Class* owner = m->GetDeclaringClass();
            if (m->GetInvoker() == nullptr && !(owner && owner->IsValueType()))
                m = GetVirtualMethod(static_cast<ManagedObject*>(target), m);
        }
        if (m->GetInvoker() == nullptr)
            RaiseMissingMethod(m->GetFrameText().c_str());
        ScriptFrame frame(m);
        return m->GetInvoker()(m, target, args);
    }
    catch (const ManagedThrow& thrown)
    {
        StoreException(exception, thrown.GetException());
    }
    catch (const abi::__forced_unwind&)
    {
        throw; // thread cancellation must keep unwinding
    }
    catch (const std::bad_alloc&)
    {
        StoreException(exception, GetHandleTarget(g_OutOfMemoryHandle));
    }
    catch (const std::exception& e)
    {
        StoreException(exception, CreateCorlibException("System", "Exception", "Native exception: %s", e.what()));
    }
    catch (...)
    {
        StoreException(exception, CreateCorlibException("System", "Exception", "Unknown native exception"));
    }
    return nullptr;
}

ManagedObject* InvokeWithConversion(const Method* method, void* target, ManagedObject** args, int32_t count,
                                    ManagedObject** exception)
{
    if (exception)
        *exception = nullptr;
    std::vector<void*> pointers;
    try
    {
        if (method == nullptr)
            RaiseNullReference();
        if (count != method->GetParamCount())
            RaiseCorlib("System.Reflection", "TargetParameterCountException", "Parameter count mismatch.");
        pointers.resize(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i)
        {
            const TypeDesc& t = method->GetParamType(i);
            const Class* cls = t.GetClass();
            ManagedObject* a = args ? args[i] : nullptr;
            if (cls && cls->IsValueType())
            {
                if (a == nullptr || (a->GetClass() != cls && !(cls->IsEnum() && a->GetClass() == cls->GetElementClass())))
                    RaiseArgument("Object type cannot be converted to target type.", nullptr);
                pointers[static_cast<size_t>(i)] = Unbox(a);
            }
            else
            {
                if (a && cls && !t.IsByRef() && !a->GetClass()->IsSubclassOf(cls, true))
                    RaiseArgument("Object type cannot be converted to target type.", nullptr);
                pointers[static_cast<size_t>(i)] = t.IsByRef() ? static_cast<void*>(&args[i]) : a;
            }
        }
    }
    catch (const ManagedThrow& thrown)
    {
        StoreException(exception, thrown.GetException());
        return nullptr;
    }
    return Invoke(method, target, pointers.data(), exception);
}

} // namespace Managed
