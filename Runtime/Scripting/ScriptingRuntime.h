#pragma once
// The engine's only road to the script runtime: class and method lookup by assembly, namespace and
// name, the table of common core-library classes, string and array access, GC handle holders,
// argument blocks and prepared invocations, script exceptions, thread attachment and collector
// statistics. Everything else in the engine goes through these functions, never to the runtime
// directly.

#include <cstddef>
#include <cstdint>

#include "Runtime/BaseClasses/ObjectServices.h"
#include "Runtime/Scripting/ManagedTempMemScope.h"
#include "Runtime/Utilities/CoreString.h"
#include "platform/managed/ManagedObject.h"
#include "platform/managed/Metadata.h"

class Object;

namespace Scripting
{
using ImagePtr = const Managed::Image*;
using ClassPtr = const Managed::Class*;
using MethodPtr = const Managed::Method*;
using FieldPtr = const Managed::Field*;
using ObjectPtr = Managed::ManagedObject*;
using StringPtr = Managed::String*;
using ArrayPtr = Managed::Array*;
} // namespace Scripting

// ---- class and method lookup ---------------------------------------------------------------------

// Bits of a method search; 0 accepts any method.
enum ScriptingMethodSearchFilter : uint32_t
{
    kScriptingMethodAny = 0,
    kScriptingMethodInstanceOnly = 1,
    kScriptingMethodStaticOnly = 2,
    kScriptingMethodNoParameters = 4,
    kScriptingMethodThisClassOnly = 8,
};

// A single class name in an assembly, asked of the script manager (its loaded assemblies); before
// there is a script manager the runtime's open images answer.
Scripting::ClassPtr FindScriptClass(const char* assembly, const char* nameSpace, const char* name);
// As FindScriptClass, and "Outer/Inner" finds nested classes. Null without a message.
Scripting::ClassPtr FindScriptingClass(const char* assembly, const char* nameSpace, const char* name);
// Logs "Unable to find type [%s]%s.%s" as an error when the class is missing.
Scripting::ClassPtr RequireScriptingClass(const char* assembly, const char* nameSpace, const char* name);
// Any parameter count, no filter; null when the class or the method is missing.
Scripting::MethodPtr FindScriptingMethod(const char* assembly, const char* nameSpace, const char* className,
                                         const char* methodName);
// Logs "Unable to find method %s in [%s]%s.%s" as an error when missing.
Scripting::MethodPtr RequireScriptingMethod(const char* assembly, const char* nameSpace, const char* className,
                                            const char* methodName);
// Core-library lookups; both log their own error text when missing.
Scripting::ClassPtr FindCorlibClass(const char* nameSpace, const char* name);
Scripting::MethodPtr FindCorlibMethod(const char* nameSpace, const char* className, const char* methodName);
// paramCount -1 accepts any count; paramTypes (when given and paramCount >= 1) are compared in the
// class itself only.
Scripting::MethodPtr FindScriptingMethodByName(Scripting::ClassPtr klass, const char* name, int32_t paramCount,
                                               uint32_t filter = kScriptingMethodAny,
                                               const Managed::TypeDesc* paramTypes = nullptr);

// ---- common core-library classes -------------------------------------------------------------------

struct CommonScriptingClasses
{
    Scripting::ImagePtr engineImage;
    Scripting::ClassPtr enumClass;
    Scripting::ClassPtr iEnumerator;
    Scripting::ClassPtr systemObject;
    Scripting::ClassPtr systemType;
    Scripting::ClassPtr valueType;
    Scripting::ClassPtr attribute;
    Scripting::ClassPtr fixedBufferAttribute;
    Scripting::ClassPtr intPtr;
    Scripting::ClassPtr uInt16;
    Scripting::ClassPtr uInt32;
    Scripting::ClassPtr uInt64;
    Scripting::ClassPtr int16;
    Scripting::ClassPtr int32;
    Scripting::ClassPtr int64;
    Scripting::ClassPtr boolean;
    Scripting::ClassPtr multicastDelegate;
    Scripting::ClassPtr attributeUsageAttribute;
    Scripting::ClassPtr hashtable;
    Scripting::ClassPtr arrayList;
    Scripting::ClassPtr dateTime;
    Scripting::ClassPtr iDictionary;
    Scripting::ClassPtr iList;
    Scripting::ClassPtr sByte;
    Scripting::ClassPtr byteClass;
    Scripting::ClassPtr charClass;
    Scripting::ClassPtr string;
    Scripting::ClassPtr single;
    Scripting::ClassPtr floatArray;
    Scripting::ClassPtr doubleClass;
    Scripting::MethodPtr iEnumeratorMoveNext;
    Scripting::MethodPtr iEnumeratorGetCurrent;
    Scripting::MethodPtr iDisposableDispose;
};

// Refills every class registry built so far, resolves the table, then the class proxies.
void FillCommonScriptingClasses(CommonScriptingClasses& table);
// Empties the class proxies, frees the class registries and zeroes the table.
void ClearCommonScriptingClasses(CommonScriptingClasses& table);
// The script manager's table; a zeroed table while there is no script manager.
CommonScriptingClasses& GetCommonScriptingClasses();

// ---- strings and arrays ----------------------------------------------------------------------------

// Null gives the empty string. Up to 499 UTF-16 units convert without a heap buffer.
core::string ScriptingStringToCoreString(Scripting::StringPtr string);
Scripting::StringPtr ScriptingStringNew(const char* utf8);
Scripting::StringPtr ScriptingStringNewLength(const char* utf8, size_t byteCount);

// elementSize is accepted for the callers' sake; the element layout comes from the class.
Scripting::ArrayPtr ScriptingArrayNew(Scripting::ClassPtr elementClass, size_t elementSize, uint32_t count);
// 0 for null.
uint32_t GetScriptingArrayLength(Scripting::ArrayPtr array);
// Element address: array + 32 + index * elementSize. No bounds check.
void* ScriptingArrayElementPtr(Scripting::ArrayPtr array, int32_t index, size_t elementSize);
void ScriptingArraySetObject(Scripting::ArrayPtr array, int32_t index, Scripting::ObjectPtr value);

// ---- objects and wrappers --------------------------------------------------------------------------

// Allocation without a constructor; null when the allocation raises.
Scripting::ObjectPtr ScriptingObjectNew(Scripting::ClassPtr klass);
// Allocation bound to a native object (m_CachedPtr and the object's wrapper link).
Scripting::ObjectPtr ScriptingObjectNewWithWrapper(Scripting::ClassPtr klass, Object* native);
// Allocation then the default constructor; a raised exception lands in the slot and gives null.
Scripting::ObjectPtr ScriptingObjectNewAndConstruct(Scripting::ClassPtr klass, Scripting::ObjectPtr* exception);
// Binds a new object to a native object first, then runs its default constructor; a raised exception
// lands in the slot and gives null (the binding stays).
Scripting::ObjectPtr ScriptingObjectNewWithWrapperAndConstruct(Scripting::ClassPtr klass, Object* native,
                                                               Scripting::ObjectPtr* exception);
// Runs the default constructor; an exception is logged and gives null. Null in gives null.
Scripting::ObjectPtr ScriptingObjectConstruct(Scripting::ObjectPtr object);

// The wrapper's first field (the native pointer of engine-object wrappers and native-backed objects).
Object* GetCachedPtrFromScriptingWrapper(Scripting::ObjectPtr wrapper);
void* GetNativePtrFromScriptingWrapper(Scripting::ObjectPtr wrapper);
void SetNativePtrOnScriptingWrapper(Scripting::ObjectPtr wrapper, void* native);
// Instance ID of the wrapper's native object, 0 when there is none.
int32_t GetInstanceIDFromScriptingWrapper(Scripting::ObjectPtr wrapper);

// ---- GC handle holders -------------------------------------------------------------------------------

// A null object gives handle -1. Weakness 1 asks for a weak handle, anything else a strong one that
// also keeps the object pointer.
void ScriptingGCHandleAcquire(ScriptingGCHandle& holder, Scripting::ObjectPtr object, int32_t weakness);
void ScriptingGCHandleAcquireStrong(ScriptingGCHandle& holder, Scripting::ObjectPtr object);
void ScriptingGCHandleAcquireWeak(ScriptingGCHandle& holder, Scripting::ObjectPtr object);
// Frees a held handle; the holder becomes (-1, none, null).
void ScriptingGCHandleRelease(ScriptingGCHandle& holder);
// Frees a held handle and leaves the fields as they were (owners that are being destroyed).
void ScriptingGCHandleReleaseWithoutReset(const ScriptingGCHandle& holder);
// A holder of a bare handle value handed out earlier (weakness none, no object), so that it can be
// released; and the bare value of a holder (-1 when none).
ScriptingGCHandle ScriptingGCHandleFromValue(int64_t handle);
inline int64_t ScriptingGCHandleValue(const ScriptingGCHandle& holder) { return holder.handle; }
// The holder's object: the kept pointer of a strong handle, else the runtime's answer.
Scripting::ObjectPtr ScriptingGCHandleTarget(const ScriptingGCHandle& holder);
Scripting::ObjectPtr ScriptingGCHandleResolveTarget(int64_t handle);
// Hands the object model the runtime's handle and wrapper operations.
void InstallScriptingObjectHooks();

// ---- argument blocks and invocations --------------------------------------------------------------

enum ScriptingArgumentType : int32_t
{
    kArgBoolean = 0,
    kArgInt = 1,
    kArgFloat = 2,
    kArgDouble = 3,
    kArgString = 4,
    kArgObject = 5,
    kArgStruct = 6,
    kArgArray = 7,
    kArgEnum = 8,
    kArgInt64 = 9,
    kArgIntPtr = 10,
    kArgUInt64 = 11,
    kArgOutArgument = 12,
};

struct ScriptingArguments
{
    static constexpr int kMaxArgs = 12;

    union Value
    {
        bool b;
        int32_t i32;
        float f;
        double d;
        int64_t i64;
        uint64_t u64;
        intptr_t ip;
    };

    Value values[kMaxArgs];
    void* arguments[kMaxArgs];
    int32_t types[kMaxArgs];
    int32_t count;

    // Every script call builds one: only the argument addresses start zeroed (a slot past the count
    // passes null); values and types are written when an argument is added and read only below
    // the count.
    ScriptingArguments() : arguments{}, count(0) {}
    ScriptingArguments(const ScriptingArguments& other) { CopyFrom(other); }
    ScriptingArguments& operator=(const ScriptingArguments& other)
    {
        CopyFrom(other);
        return *this;
    }

    void AddBoolean(bool value);
    void AddInt(int32_t value);
    void AddFloat(float value);
    void AddDouble(double value);
    void AddString(const char* utf8);
    void AddString(Scripting::StringPtr value);
    void AddObject(Scripting::ObjectPtr value);
    void AddStruct(void* address);
    void AddArray(Scripting::ArrayPtr value);
    void AddEnum(int32_t value);
    void AddInt64(int64_t value);
    void AddIntPtr(intptr_t value);
    void AddUInt64(uint64_t value);
    void AddOutArgument(Scripting::ObjectPtr* slot);

    int32_t GetCount() const { return count; }
    // Lowers count to the method's parameter count when larger; returns the parameter count.
    int32_t AdjustArgumentCount(Scripting::MethodPtr method);
    bool ParameterCountMatchesMethod(Scripting::MethodPtr method) const;
    void CopyFrom(const ScriptingArguments& other);

private:
    // Index of the next slot, or -1 (with an error logged) when the block is full.
    int32_t NextSlot();
};

struct ScriptingInvocation
{
    ScriptingArguments arguments;
    Scripting::MethodPtr method = nullptr;
    Scripting::ObjectPtr object = nullptr;
    int32_t objectInstanceIDContextForException = 0;
    bool logException = true;

    ScriptingInvocation() = default;
    explicit ScriptingInvocation(Scripting::MethodPtr m) : method(m) {}
    ScriptingInvocation(Scripting::ObjectPtr target, Scripting::MethodPtr m) : method(m), object(target) {}
    // The method is found in the object's class by name, any parameter count.
    ScriptingInvocation(Scripting::ObjectPtr target, const char* methodName);
    // Static call of a method found by name in the class.
    ScriptingInvocation(Scripting::ClassPtr klass, const char* methodName);

    static ScriptingInvocation ScriptingInvocationForObject(Scripting::ObjectPtr target, Scripting::MethodPtr m)
    {
        return ScriptingInvocation(target, m);
    }

    // Never raises: the exception goes to the slot (cleared first) and is logged when logException
    // is set; the result is then null. A missing method gives null without a call.
    Scripting::ObjectPtr Invoke(Scripting::ObjectPtr* exception, bool convertArguments = false);
    Scripting::ObjectPtr Invoke();
    // Typed results: false / 0 when an exception was raised.
    bool InvokeBoolean(Scripting::ObjectPtr* exception);
    int32_t InvokeInt(Scripting::ObjectPtr* exception);
    Scripting::StringPtr InvokeString(Scripting::ObjectPtr* exception);
    // Logs "Failed to call function because it was null" without a method; calls only when the
    // argument count equals the method's parameter count.
    Scripting::ObjectPtr InvokeChecked(Scripting::ObjectPtr* exception);
};

// ---- exceptions ---------------------------------------------------------------------------------------

// Messages are formatted into 5120 bytes (longer texts are cut to 5119).
Scripting::ObjectPtr CreateCorlibException(const char* nameSpace, const char* name, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
Scripting::ObjectPtr CreateArgumentException(const char* format, ...) __attribute__((format(printf, 1, 2)));
Scripting::ObjectPtr CreateNullReferenceExceptionFormatted(const char* format, ...) __attribute__((format(printf, 1, 2)));
Scripting::ObjectPtr CreateInvalidOperationException(const char* format, ...) __attribute__((format(printf, 1, 2)));
Scripting::ObjectPtr CreateIndexOutOfRangeException(const char* format, ...) __attribute__((format(printf, 1, 2)));
// "NullReferenceException" with the empty message.
Scripting::ObjectPtr CreateNullReferenceException();
// "VivovEngine.VivovException" of the core engine module.
Scripting::ObjectPtr CreateVivovException(const char* format, ...) __attribute__((format(printf, 1, 2)));
Scripting::ObjectPtr CreateArgumentNullException(const char* paramName);

// Hands the exception to the runtime, which unwinds to the nearest script handler.
[[noreturn]] void RaiseScriptingException(Scripting::ObjectPtr exception);
[[noreturn]] void RaiseCorlibException(const char* nameSpace, const char* name, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
[[noreturn]] void RaiseIndexOutOfRangeException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseNullReferenceException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseArgumentException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseVivovException(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseNullException();
// Returns the pointer (a native pointer or a script object), or raises "NullReferenceException"
// with the message "(null)".
template<class T>
T* RaiseIfNull(T* pointer)
{
    if (pointer == nullptr)
        RaiseNullReferenceException("(null)");
    return pointer;
}

// Class name of an exception object ("" for null).
const char* GetScriptingExceptionClassName(Scripting::ObjectPtr exception);

// ---- threads and collector --------------------------------------------------------------------------

// Opens a temporary-memory scope and attaches a foreign thread to the runtime (it stays attached).
class ScriptingThreadAttachScope
{
public:
    ScriptingThreadAttachScope();
    ~ScriptingThreadAttachScope();
    ScriptingThreadAttachScope(const ScriptingThreadAttachScope&) = delete;
    ScriptingThreadAttachScope& operator=(const ScriptingThreadAttachScope&) = delete;

private:
    ManagedTempMemScope m_Scope{false};
};

bool IsCurrentThreadAttachedToScripting();
void ScriptingGCCollect();
uint64_t ScriptingGCGetHeapSize();
uint64_t ScriptingGCGetUsedSize();

// ---- liveness scan ------------------------------------------------------------------------------------
// The unused-asset scan asks which managed objects of a class are still reachable: Begin (class
// filter, the largest batch handed to the report function, that function with its user data, and the
// callbacks run right after the collector stops and right before it starts again), then scans from
// root objects and from the static fields, then End, which reports what is left and frees the state.
namespace Managed
{
struct LivenessState;
}
using ScriptingLivenessState = Managed::LivenessState;
using ScriptingLivenessReportFn = void (*)(Scripting::ObjectPtr* objects, int32_t count, void* userData);
using ScriptingLivenessWorldFn = void (*)();
ScriptingLivenessState* ScriptingLivenessBegin(Scripting::ClassPtr filter, int32_t maxCount,
                                               ScriptingLivenessReportFn report, void* userData,
                                               ScriptingLivenessWorldFn onWorldStopped,
                                               ScriptingLivenessWorldFn onWorldStarted);
void ScriptingLivenessScanFromRoot(Scripting::ObjectPtr root, ScriptingLivenessState* state);
void ScriptingLivenessScanStatics(ScriptingLivenessState* state);
void ScriptingLivenessEnd(ScriptingLivenessState* state);

// ---- field support ---------------------------------------------------------------------------------

// "List`1" of the core library.
bool IsScriptingListClass(Scripting::ClassPtr klass);
// Its element array: the first field at byte offset 16; null for other classes.
Scripting::FieldPtr GetScriptingListItemsField(Scripting::ClassPtr klass);
// "Unsupported enum type '%s' used for field '%s' in class '%s'" for a field of an enumeration
// type: the enumeration's full name, the field's name and its declaring class's name.
core::string FormatUnsupportedEnumFieldMessage(Scripting::FieldPtr field);
