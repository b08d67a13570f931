#include "Runtime/Scripting/ScriptingRuntime.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingClassRegistry.h"
#include "Runtime/Threads/CurrentThread.h"
#include "Runtime/Utilities/UTF8.h"
#include "platform/managed/Corlib.h"
#include "platform/managed/Exceptions.h"
#include "platform/managed/GCHandle.h"
#include "platform/managed/Liveness.h"
#include "platform/managed/Runtime.h"

using namespace Scripting;

static void LogError(const char* format, ...) __attribute__((format(printf, 1, 2)));
static void LogError(const char* format, ...)
{
    char buffer[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    DebugStringToFile(buffer, "", 0, kError);
}

// ---- class and method lookup ---------------------------------------------------------------------

ClassPtr FindScriptClass(const char* assembly, const char* nameSpace, const char* name)
{
    if (assembly == nullptr || nameSpace == nullptr || name == nullptr)
        return nullptr;
    if (MonoManager* manager = GetMonoManager())
        return manager->FindClassInAssembly(assembly, nameSpace, name);
    ImagePtr image = std::strcmp(assembly, "mscorlib.dll") == 0 ? Managed::GetCorlibImage() : Managed::OpenAssembly(assembly);
    return image != nullptr ? image->FindClass(nameSpace, name) : nullptr;
}

ClassPtr FindScriptingClass(const char* assembly, const char* nameSpace, const char* name)
{
    if (name == nullptr)
        return nullptr;
    if (std::strchr(name, '/') == nullptr)
        return FindScriptClass(assembly, nameSpace, name);
    std::string parts(name);
    size_t start = 0;
    size_t slash = parts.find('/');
    ClassPtr current = FindScriptClass(assembly, nameSpace, parts.substr(0, slash).c_str());
    start = slash + 1;
    while (current != nullptr && start <= parts.size())
    {
        size_t next = parts.find('/', start);
        std::string part = parts.substr(start, next == std::string::npos ? std::string::npos : next - start);
        ClassPtr found = nullptr;
        for (ClassPtr nested : current->GetNestedClasses())
        {
            if (nested->GetName() == part)
            {
                found = nested;
                break;
            }
        }
        current = found;
        if (next == std::string::npos)
            break;
        start = next + 1;
    }
    return current;
}

ClassPtr RequireScriptingClass(const char* assembly, const char* nameSpace, const char* name)
{
    ClassPtr klass = FindScriptingClass(assembly, nameSpace, name);
    if (klass == nullptr)
        LogError("Unable to find type [%s]%s.%s", assembly, nameSpace, name);
    return klass;
}

MethodPtr FindScriptingMethod(const char* assembly, const char* nameSpace, const char* className, const char* methodName)
{
    ClassPtr klass = FindScriptingClass(assembly, nameSpace, className);
    return klass != nullptr ? FindScriptingMethodByName(klass, methodName, -1) : nullptr;
}

MethodPtr RequireScriptingMethod(const char* assembly, const char* nameSpace, const char* className, const char* methodName)
{
    MethodPtr method = FindScriptingMethod(assembly, nameSpace, className, methodName);
    if (method == nullptr)
        LogError("Unable to find method %s in [%s]%s.%s", methodName, assembly, nameSpace, className);
    return method;
}

ClassPtr FindCorlibClass(const char* nameSpace, const char* name)
{
    ImagePtr corlib = Managed::GetCorlibImage();
    ClassPtr klass = corlib != nullptr ? corlib->FindClass(nameSpace, name) : nullptr;
    if (klass == nullptr)
        LogError("Unable to find corlib type %s.%s", nameSpace, name);
    return klass;
}

MethodPtr FindCorlibMethod(const char* nameSpace, const char* className, const char* methodName)
{
    ImagePtr corlib = Managed::GetCorlibImage();
    ClassPtr klass = corlib != nullptr ? corlib->FindClass(nameSpace, className) : nullptr;
    MethodPtr method = klass != nullptr ? FindScriptingMethodByName(klass, methodName, -1) : nullptr;
    if (method == nullptr)
        LogError("Unable to find method %s in corlib %s.%s", methodName, nameSpace, className);
    return method;
}

MethodPtr FindScriptingMethodByName(ClassPtr klass, const char* name, int32_t paramCount, uint32_t filter,
                                    const Managed::TypeDesc* paramTypes)
{
    if (name == nullptr)
        return nullptr;
    bool firstClass = true;
    for (ClassPtr c = klass; c != nullptr; c = c->GetParent())
    {
        for (MethodPtr m : c->GetMethods())
        {
            if (m->GetName() != name)
                continue;
            if (paramCount != -1)
            {
                if (m->GetParamCount() != paramCount)
                    continue;
                if (firstClass && paramTypes != nullptr && paramCount >= 1)
                {
                    bool same = true;
                    for (int32_t i = 0; i < paramCount && same; ++i)
                        same = m->GetParamType(i) == paramTypes[i];
                    if (!same)
                        continue;
                }
            }
            if (m->IsGeneric() && !m->IsInflated())
                continue;
            if (filter == kScriptingMethodAny)
                return m;
            bool instance = m->IsInstance();
            if ((filter & kScriptingMethodStaticOnly) && instance)
                continue;
            if ((filter & kScriptingMethodInstanceOnly) && !instance)
                continue;
            if ((filter & kScriptingMethodNoParameters) && m->GetParamCount() > 0)
                continue;
            return m;
        }
        if (filter & kScriptingMethodThisClassOnly)
            return nullptr;
        firstClass = false;
    }
    return nullptr;
}

// ---- common core-library classes -------------------------------------------------------------------

namespace
{
CommonScriptingClasses g_NoManagerCommonClasses{};
}

CommonScriptingClasses& GetCommonScriptingClasses()
{
    if (MonoManager* manager = GetMonoManager())
        return manager->GetCommonClasses();
    return g_NoManagerCommonClasses;
}

void FillCommonScriptingClasses(CommonScriptingClasses& t)
{
    GetScriptingClassesFillList().Invoke();
    ClassPtr object = GetCoreScriptingClasses().GetClass(kCore_Object);
    t.engineImage = object != nullptr ? object->GetImage() : nullptr;

    t.iEnumerator = FindCorlibClass("System.Collections", "IEnumerator");
    t.systemObject = FindCorlibClass("System", "Object");
    t.systemType = FindCorlibClass("System", "Type");
    t.valueType = FindCorlibClass("System", "ValueType");
    t.attribute = FindCorlibClass("System", "Attribute");
    t.string = FindCorlibClass("System", "String");
    t.int32 = FindCorlibClass("System", "Int32");
    t.single = FindCorlibClass("System", "Single");
    t.doubleClass = FindCorlibClass("System", "Double");
    t.sByte = FindCorlibClass("System", "SByte");
    t.byteClass = FindCorlibClass("System", "Byte");
    t.charClass = FindCorlibClass("System", "Char");
    t.intPtr = FindCorlibClass("System", "IntPtr");
    t.uInt16 = FindCorlibClass("System", "UInt16");
    t.uInt32 = FindCorlibClass("System", "UInt32");
    t.uInt64 = FindCorlibClass("System", "UInt64");
    t.int16 = FindCorlibClass("System", "Int16");
    t.int64 = FindCorlibClass("System", "Int64");
    t.boolean = FindCorlibClass("System", "Boolean");
    t.multicastDelegate = FindCorlibClass("System", "MulticastDelegate");
    t.attributeUsageAttribute = FindCorlibClass("System", "AttributeUsageAttribute");
    t.hashtable = FindCorlibClass("System.Collections", "Hashtable");
    t.arrayList = FindCorlibClass("System.Collections", "ArrayList");
    t.iList = FindCorlibClass("System.Collections", "IList");
    t.iDictionary = FindCorlibClass("System.Collections", "IDictionary");
    t.dateTime = FindCorlibClass("System", "DateTime");
    t.fixedBufferAttribute = FindCorlibClass("System.Runtime.CompilerServices", "FixedBufferAttribute");
    t.iEnumeratorMoveNext = FindCorlibMethod("System.Collections", "IEnumerator", "MoveNext");
    t.iEnumeratorGetCurrent = FindCorlibMethod("System.Collections", "IEnumerator", "get_Current");
    t.iDisposableDispose = FindCorlibMethod("System", "IDisposable", "Dispose");
    t.enumClass = FindCorlibClass("System", "Enum");
    t.floatArray = t.single != nullptr ? t.single->GetArrayClass() : nullptr;

    InitializeScriptingProxies(GetScriptingProxyRegistry());
}

void ClearCommonScriptingClasses(CommonScriptingClasses& table)
{
    CleanupScriptingProxies(GetScriptingProxyRegistry());
    GetScriptingClassesFreeList().Invoke();
    table = CommonScriptingClasses{};
}

// ---- strings and arrays ----------------------------------------------------------------------------

core::string ScriptingStringToCoreString(StringPtr string)
{
    if (string == nullptr || string->GetLength() <= 0)
        return core::string(kMemString);
    const size_t n = static_cast<size_t>(string->GetLength());
    char stackBuffer[4 * 499];
    std::unique_ptr<char[]> heapBuffer;
    char* buffer = stackBuffer;
    if (n > 499)
    {
        heapBuffer.reset(new char[4 * n]);
        buffer = heapBuffer.get();
    }
    size_t bytes = 0;
    ConvertUtf16ToUtf8(reinterpret_cast<const uint16_t*>(string->GetChars()), n, buffer, &bytes);
    return core::string(buffer, bytes, kMemString);
}

StringPtr ScriptingStringNew(const char* utf8)
{
    return Managed::String::New(utf8 != nullptr ? std::string_view(utf8) : std::string_view());
}

StringPtr ScriptingStringNewLength(const char* utf8, size_t byteCount)
{
    return Managed::String::New(std::string_view(utf8 != nullptr ? utf8 : "", utf8 != nullptr ? byteCount : 0));
}

ArrayPtr ScriptingArrayNew(ClassPtr elementClass, size_t elementSize, uint32_t count)
{
    (void)elementSize;
    return Managed::Array::New(elementClass, static_cast<int32_t>(count));
}

uint32_t GetScriptingArrayLength(ArrayPtr array)
{
    return array != nullptr ? static_cast<uint32_t>(array->GetLength()) : 0;
}

void* ScriptingArrayElementPtr(ArrayPtr array, int32_t index, size_t elementSize)
{
    return reinterpret_cast<uint8_t*>(array) + Managed::kArrayDataOffset +
           static_cast<ptrdiff_t>(index) * static_cast<ptrdiff_t>(elementSize);
}

void ScriptingArraySetObject(ArrayPtr array, int32_t index, ObjectPtr value)
{
    *static_cast<ObjectPtr*>(ScriptingArrayElementPtr(array, index, sizeof(void*))) = value;
}

// ---- objects and wrappers --------------------------------------------------------------------------

ObjectPtr ScriptingObjectNew(ClassPtr klass)
{
    return Managed::AllocateObject(klass);
}

ObjectPtr ScriptingObjectNewWithWrapper(ClassPtr klass, Object* native)
{
    ObjectPtr wrapper = ScriptingObjectNew(klass);
    if (wrapper != nullptr && native != nullptr)
    {
        SetNativePtrOnScriptingWrapper(wrapper, native);
        native->SetCachedScriptingObject(wrapper);
    }
    return wrapper;
}

ObjectPtr ScriptingObjectNewAndConstruct(ClassPtr klass, ObjectPtr* exception)
{
    ObjectPtr object = ScriptingObjectNew(klass);
    if (object == nullptr)
        return nullptr;
    ObjectPtr local = nullptr;
    if (!Managed::RunDefaultConstructor(object, exception != nullptr ? exception : &local))
        return nullptr;
    return object;
}

ObjectPtr ScriptingObjectNewWithWrapperAndConstruct(ClassPtr klass, Object* native, ObjectPtr* exception)
{
    ObjectPtr wrapper = ScriptingObjectNewWithWrapper(klass, native);
    if (wrapper == nullptr)
        return nullptr;
    ObjectPtr local = nullptr;
    if (!Managed::RunDefaultConstructor(wrapper, exception != nullptr ? exception : &local))
        return nullptr;
    return wrapper;
}

ObjectPtr ScriptingObjectConstruct(ObjectPtr object)
{
    if (object == nullptr)
        return nullptr;
    ObjectPtr exception = nullptr;
    if (!Managed::RunDefaultConstructor(object, &exception))
    {
        LogScriptingException(exception, 0, nullptr, true);
        return nullptr;
    }
    return object;
}

void* GetNativePtrFromScriptingWrapper(ObjectPtr wrapper)
{
    if (wrapper == nullptr)
        return nullptr;
    return *reinterpret_cast<void**>(reinterpret_cast<uint8_t*>(wrapper) + Managed::kObjectHeaderSize);
}

void SetNativePtrOnScriptingWrapper(ObjectPtr wrapper, void* native)
{
    if (wrapper != nullptr)
        *reinterpret_cast<void**>(reinterpret_cast<uint8_t*>(wrapper) + Managed::kObjectHeaderSize) = native;
}

Object* GetCachedPtrFromScriptingWrapper(ObjectPtr wrapper)
{
    return static_cast<Object*>(GetNativePtrFromScriptingWrapper(wrapper));
}

int32_t GetInstanceIDFromScriptingWrapper(ObjectPtr wrapper)
{
    Object* native = GetCachedPtrFromScriptingWrapper(wrapper);
    return native != nullptr ? native->GetInstanceID() : 0;
}

// ---- GC handle holders -------------------------------------------------------------------------------

static int64_t ToHolderValue(uint32_t handle)
{
    return handle == Managed::kNoGCHandle ? -1 : static_cast<int64_t>(handle);
}

void ScriptingGCHandleAcquire(ScriptingGCHandle& holder, ObjectPtr object, int32_t weakness)
{
    holder.weakness = weakness;
    if (object == nullptr)
    {
        holder.handle = -1;
        holder.cachedObject = nullptr;
        return;
    }
    if (weakness == kGCHandleWeak)
    {
        holder.handle = ToHolderValue(Managed::NewWeakHandle(object));
        holder.cachedObject = nullptr;
    }
    else
    {
        holder.handle = ToHolderValue(Managed::NewStrongHandle(object));
        holder.cachedObject = object;
    }
}

void ScriptingGCHandleAcquireStrong(ScriptingGCHandle& holder, ObjectPtr object)
{
    ScriptingGCHandleAcquire(holder, object, kGCHandleStrongCached);
}

void ScriptingGCHandleAcquireWeak(ScriptingGCHandle& holder, ObjectPtr object)
{
    ScriptingGCHandleAcquire(holder, object, kGCHandleWeak);
}

void ScriptingGCHandleRelease(ScriptingGCHandle& holder)
{
    if (holder.handle != -1)
        Managed::FreeHandle(static_cast<uint32_t>(holder.handle));
    holder.handle = -1;
    holder.weakness = kGCHandleNone;
    holder.cachedObject = nullptr;
}

void ScriptingGCHandleReleaseWithoutReset(const ScriptingGCHandle& holder)
{
    if (holder.handle != -1)
        Managed::FreeHandle(static_cast<uint32_t>(holder.handle));
}

ScriptingGCHandle ScriptingGCHandleFromValue(int64_t handle)
{
    ScriptingGCHandle holder;
    holder.handle = handle;
    holder.weakness = kGCHandleNone;
    holder.cachedObject = nullptr;
    return holder;
}

ObjectPtr ScriptingGCHandleResolveTarget(int64_t handle)
{
    return handle == -1 ? nullptr : Managed::GetHandleTarget(static_cast<uint32_t>(handle));
}

ObjectPtr ScriptingGCHandleTarget(const ScriptingGCHandle& holder)
{
    if (holder.weakness == kGCHandleStrongCached)
        return static_cast<ObjectPtr>(holder.cachedObject);
    return ScriptingGCHandleResolveTarget(holder.handle);
}

namespace
{
int64_t HookNewStrongHandle(void* wrapper)
{
    return ToHolderValue(Managed::NewStrongHandle(static_cast<ObjectPtr>(wrapper)));
}
void HookFreeHandle(int64_t handle)
{
    if (handle != -1)
        Managed::FreeHandle(static_cast<uint32_t>(handle));
}
void* HookResolveHandle(int64_t handle)
{
    return ScriptingGCHandleResolveTarget(handle);
}
void HookSetCachedPtr(void* wrapper, Object* native)
{
    SetNativePtrOnScriptingWrapper(static_cast<ObjectPtr>(wrapper), native);
}
} // namespace

void InstallScriptingObjectHooks()
{
    ScriptingObjectHooks hooks;
    hooks.newStrongHandle = &HookNewStrongHandle;
    hooks.freeHandle = &HookFreeHandle;
    hooks.resolveHandle = &HookResolveHandle;
    hooks.setCachedPtrOnWrapper = &HookSetCachedPtr;
    SetScriptingObjectHooks(hooks);
}

// ---- argument blocks ------------------------------------------------------------------------------

int32_t ScriptingArguments::NextSlot()
{
    // A thirteenth argument would write past the block: refuse it.
    if (count >= kMaxArgs)
    {
        LogError("Too many arguments for a script call (at most %d)", kMaxArgs);
        return -1;
    }
    return count++;
}

#define ADD_VALUE(member, code, value) \
    int32_t i = NextSlot();            \
    if (i < 0)                         \
        return;                        \
    values[i].member = (value);        \
    arguments[i] = &values[i];         \
    types[i] = (code)

#define ADD_POINTER(code, pointer) \
    int32_t i = NextSlot();        \
    if (i < 0)                     \
        return;                    \
    arguments[i] = (pointer);      \
    types[i] = (code)

void ScriptingArguments::AddBoolean(bool value) { ADD_VALUE(b, kArgBoolean, value); }
void ScriptingArguments::AddInt(int32_t value) { ADD_VALUE(i32, kArgInt, value); }
void ScriptingArguments::AddFloat(float value) { ADD_VALUE(f, kArgFloat, value); }
void ScriptingArguments::AddDouble(double value) { ADD_VALUE(d, kArgDouble, value); }
void ScriptingArguments::AddEnum(int32_t value) { ADD_VALUE(i32, kArgEnum, value); }
void ScriptingArguments::AddInt64(int64_t value) { ADD_VALUE(i64, kArgInt64, value); }
void ScriptingArguments::AddIntPtr(intptr_t value) { ADD_VALUE(ip, kArgIntPtr, value); }
void ScriptingArguments::AddUInt64(uint64_t value) { ADD_VALUE(u64, kArgUInt64, value); }
void ScriptingArguments::AddString(const char* utf8) { ADD_POINTER(kArgString, ScriptingStringNew(utf8)); }
void ScriptingArguments::AddString(StringPtr value) { ADD_POINTER(kArgString, value); }
void ScriptingArguments::AddObject(ObjectPtr value) { ADD_POINTER(kArgObject, value); }
void ScriptingArguments::AddStruct(void* address) { ADD_POINTER(kArgStruct, address); }
void ScriptingArguments::AddArray(ArrayPtr value) { ADD_POINTER(kArgArray, value); }
void ScriptingArguments::AddOutArgument(ObjectPtr* slot) { ADD_POINTER(kArgOutArgument, slot); }

#undef ADD_VALUE
#undef ADD_POINTER

static bool IsValueKind(int32_t type)
{
    switch (type)
    {
        case kArgBoolean:
        case kArgInt:
        case kArgFloat:
        case kArgDouble:
        case kArgEnum:
        case kArgInt64:
        case kArgIntPtr:
        case kArgUInt64:
            return true;
        default:
            return false;
    }
}

int32_t ScriptingArguments::AdjustArgumentCount(MethodPtr method)
{
    int32_t params = method != nullptr ? method->GetParamCount() : 0;
    if (count > params)
        count = params;
    return params;
}

bool ScriptingArguments::ParameterCountMatchesMethod(MethodPtr method) const
{
    return method != nullptr && method->GetParamCount() == count;
}

void ScriptingArguments::CopyFrom(const ScriptingArguments& other)
{
    if (this == &other)
        return;
    std::memcpy(values, other.values, sizeof values);
    std::memcpy(types, other.types, sizeof types);
    count = other.count;
    for (int i = 0; i < kMaxArgs; ++i)
    {
        if (i < count && IsValueKind(types[i]))
        {
            arguments[i] = &values[i];
            if (types[i] == kArgBoolean)
                values[i].b = reinterpret_cast<const uint8_t&>(other.values[i].b) == 1;
        }
        else
            arguments[i] = other.arguments[i];
    }
}

// ---- invocation ---------------------------------------------------------------------------------------

ScriptingInvocation::ScriptingInvocation(ObjectPtr target, const char* methodName) : object(target)
{
    if (target != nullptr)
        method = FindScriptingMethodByName(target->GetClass(), methodName, -1);
}

ScriptingInvocation::ScriptingInvocation(ClassPtr klass, const char* methodName)
{
    if (klass != nullptr)
        method = FindScriptingMethodByName(klass, methodName, -1);
}

ObjectPtr ScriptingInvocation::Invoke(ObjectPtr* exception, bool convertArguments)
{
    (void)convertArguments; // the runtime takes argument addresses as they are
    ObjectPtr local = nullptr;
    ObjectPtr* slot = exception != nullptr ? exception : &local;
    *slot = nullptr;
    if (method == nullptr)
        return nullptr;
    ObjectPtr result = Managed::Invoke(method, object, arguments.arguments, slot);
    if (*slot != nullptr)
    {
        if (logException)
            LogScriptingException(*slot, objectInstanceIDContextForException, nullptr, true);
        return nullptr;
    }
    return result;
}

ObjectPtr ScriptingInvocation::Invoke()
{
    ObjectPtr exception = nullptr;
    return Invoke(&exception);
}

bool ScriptingInvocation::InvokeBoolean(ObjectPtr* exception)
{
    ObjectPtr local = nullptr;
    if (exception == nullptr)
        exception = &local;
    ObjectPtr result = Invoke(exception);
    if (*exception != nullptr || result == nullptr)
        return false;
    return *static_cast<const uint8_t*>(Managed::Unbox(result)) != 0;
}

int32_t ScriptingInvocation::InvokeInt(ObjectPtr* exception)
{
    ObjectPtr local = nullptr;
    if (exception == nullptr)
        exception = &local;
    ObjectPtr result = Invoke(exception);
    if (*exception != nullptr || result == nullptr)
        return 0;
    int32_t value;
    std::memcpy(&value, Managed::Unbox(result), sizeof value);
    return value;
}

StringPtr ScriptingInvocation::InvokeString(ObjectPtr* exception)
{
    return static_cast<StringPtr>(Invoke(exception));
}

ObjectPtr ScriptingInvocation::InvokeChecked(ObjectPtr* exception)
{
    if (method == nullptr)
    {
        LogError("Failed to call function because it was null");
        return nullptr;
    }
    if (!arguments.ParameterCountMatchesMethod(method))
        return nullptr;
    return Invoke(exception);
}

// ---- exceptions ---------------------------------------------------------------------------------------

static const size_t kExceptionMessageBuffer = 5120;

static void FormatMessage(char (&buffer)[kExceptionMessageBuffer], const char* format, va_list args)
{
    vsnprintf(buffer, sizeof buffer, format != nullptr ? format : "", args);
}

static ObjectPtr CreateCorlibV(const char* nameSpace, const char* name, const char* format, va_list args)
{
    char buffer[kExceptionMessageBuffer];
    FormatMessage(buffer, format, args);
    return Managed::CreateException(Managed::GetCorlibImage(), nameSpace, name, buffer);
}

ObjectPtr CreateCorlibException(const char* nameSpace, const char* name, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ObjectPtr e = CreateCorlibV(nameSpace, name, format, args);
    va_end(args);
    return e;
}

#define CREATE_SYSTEM(fn, className)                           \
    ObjectPtr fn(const char* format, ...)                      \
    {                                                          \
        va_list args;                                          \
        va_start(args, format);                                \
        ObjectPtr e = CreateCorlibV("System", className, format, args); \
        va_end(args);                                          \
        return e;                                              \
    }
CREATE_SYSTEM(CreateArgumentException, "ArgumentException")
CREATE_SYSTEM(CreateNullReferenceExceptionFormatted, "NullReferenceException")
CREATE_SYSTEM(CreateInvalidOperationException, "InvalidOperationException")
CREATE_SYSTEM(CreateIndexOutOfRangeException, "IndexOutOfRangeException")
#undef CREATE_SYSTEM

ObjectPtr CreateNullReferenceException()
{
    return Managed::CreateException(Managed::GetCorlibImage(), "System", "NullReferenceException", "");
}

static ImagePtr FindCoreModuleImage()
{
    if (MonoManager* manager = GetMonoManager())
    {
        for (uint32_t i = 0; i < manager->GetAssemblyCount(); ++i)
        {
            if (manager->GetAssemblyName(i) == core::string(kCoreModuleAssembly))
                return manager->GetAssemblyImage(i);
        }
    }
    return Managed::OpenAssembly(kCoreModuleAssembly);
}

static ObjectPtr CreateVivovExceptionV(const char* format, va_list args)
{
    char buffer[kExceptionMessageBuffer];
    FormatMessage(buffer, format, args);
    ObjectPtr e = Managed::CreateException(FindCoreModuleImage(), "VivovEngine", "VivovException", buffer);
    // Without the core module the message still reaches the script as a plain exception.
    if (e == nullptr)
        e = Managed::CreateException(Managed::GetCorlibImage(), "System", "Exception", buffer);
    return e;
}

ObjectPtr CreateVivovException(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ObjectPtr e = CreateVivovExceptionV(format, args);
    va_end(args);
    return e;
}

ObjectPtr CreateArgumentNullException(const char* paramName)
{
    return Managed::CreateArgumentNullException(paramName);
}

void RaiseScriptingException(ObjectPtr exception)
{
    if (exception == nullptr)
        exception = CreateNullReferenceException();
    Managed::Raise(exception);
}

void RaiseCorlibException(const char* nameSpace, const char* name, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ObjectPtr e = CreateCorlibV(nameSpace, name, format, args);
    va_end(args);
    RaiseScriptingException(e);
}

#define RAISE_SYSTEM(fn, className)                                  \
    void fn(const char* format, ...)                                 \
    {                                                                \
        va_list args;                                                \
        va_start(args, format);                                      \
        ObjectPtr e = CreateCorlibV("System", className, format, args); \
        va_end(args);                                                \
        RaiseScriptingException(e);                                  \
    }
RAISE_SYSTEM(RaiseIndexOutOfRangeException, "IndexOutOfRangeException")
RAISE_SYSTEM(RaiseNullReferenceException, "NullReferenceException")
RAISE_SYSTEM(RaiseArgumentException, "ArgumentException")
#undef RAISE_SYSTEM

void RaiseVivovException(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    ObjectPtr e = CreateVivovExceptionV(format, args);
    va_end(args);
    RaiseScriptingException(e);
}

void RaiseNullException()
{
    RaiseScriptingException(CreateNullReferenceException());
}

const char* GetScriptingExceptionClassName(ObjectPtr exception)
{
    if (exception == nullptr || exception->GetClass() == nullptr)
        return "";
    return exception->GetClass()->GetName().c_str();
}

// ---- threads and collector --------------------------------------------------------------------------

ScriptingThreadAttachScope::ScriptingThreadAttachScope()
{
    if (!CurrentThread::IsMainThread() && !Managed::IsCurrentThreadAttached())
        Managed::AttachCurrentThread();
}

ScriptingThreadAttachScope::~ScriptingThreadAttachScope() = default;

bool IsCurrentThreadAttachedToScripting()
{
    return Managed::IsCurrentThreadAttached();
}

void ScriptingGCCollect()
{
    Managed::CollectGarbage();
}

uint64_t ScriptingGCGetHeapSize()
{
    return Managed::GetHeapSize();
}

uint64_t ScriptingGCGetUsedSize()
{
    return Managed::GetUsedHeapSize();
}

// ---- liveness scan ------------------------------------------------------------------------------------

ScriptingLivenessState* ScriptingLivenessBegin(ClassPtr filter, int32_t maxCount, ScriptingLivenessReportFn report,
                                               void* userData, ScriptingLivenessWorldFn onWorldStopped,
                                               ScriptingLivenessWorldFn onWorldStarted)
{
    return Managed::LivenessBegin(filter, maxCount, report, userData, onWorldStopped, onWorldStarted);
}

void ScriptingLivenessScanFromRoot(ObjectPtr root, ScriptingLivenessState* state)
{
    Managed::LivenessScanFromRoot(root, state);
}

void ScriptingLivenessScanStatics(ScriptingLivenessState* state)
{
    Managed::LivenessScanStatics(state);
}

void ScriptingLivenessEnd(ScriptingLivenessState* state)
{
    Managed::LivenessEnd(state);
}

// ---- field support ---------------------------------------------------------------------------------

bool IsScriptingListClass(ClassPtr klass)
{
    if (klass == nullptr)
        return false;
    ClassPtr definition = klass->IsGenericInstance() ? klass->GetGenericDefinition() : klass;
    return definition->GetName() == "List`1" && definition->GetImage() == Managed::GetCorlibImage();
}

FieldPtr GetScriptingListItemsField(ClassPtr klass)
{
    if (!IsScriptingListClass(klass))
        return nullptr;
    for (FieldPtr f : klass->GetFields())
    {
        if (!f->IsStatic() && f->GetOffset() == Managed::kObjectHeaderSize)
            return f;
    }
    return nullptr;
}

core::string FormatUnsupportedEnumFieldMessage(FieldPtr field)
{
    if (field == nullptr)
        return core::string(kMemString);
    std::string typeName = field->GetType().GetFullName();
    const char* owner = field->GetDeclaringClass() != nullptr ? field->GetDeclaringClass()->GetName().c_str() : "";
    char buffer[1024];
    snprintf(buffer, sizeof buffer, "Unsupported enum type '%s' used for field '%s' in class '%s'", typeName.c_str(),
             field->GetName().c_str(), owner);
    return core::string(buffer, kMemString);
}
