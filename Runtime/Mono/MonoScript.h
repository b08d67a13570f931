#pragma once
// Script classes as the engine sees them: the script asset (MonoScript) that names one class by
// assembly, namespace and name, and the per-class cache shared by every script asset and behaviour
// of that class: its script kind, its execution order and the table of engine message methods it
// implements, looked up by name once when the cache is built. Per-frame code indexes the table.

#include <atomic>
#include <cstdint>

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Utilities/CallbackArray.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/Hash.h"
#include "serialization/Hash128Transfer.h"

// Fixed message slots of the method table; slot 28 + i belongs to engine message i.
enum ScriptMessageSlot : int32_t
{
    kSlotUpdate = 0,
    kSlotLateUpdate = 1,
    kSlotFixedUpdate = 2,
    kSlotAwake = 3,
    kSlotInternalAwake = 4,
    kSlotStartPlain = 5,
    kSlotMainPlain = 6,
    kSlotRenderObject = 7,
    kSlotOnEnable = 8,
    kSlotOnEnableInternal = 9,
    kSlotOnDisable = 10,
    kSlotOnDisableInternal = 11,
    kSlotStart = 12,
    kSlotMain = 13,
    kSlotRenderImage = 14,
    kSlotDrawGizmos = 15,
    kSlotOnGUI = 16,
    kSlotOnValidate = 17,
    kSlotOnDestroy = 18,
    kSlotAudioFilterRead = 19,
    kSlotDidApplyAnimationProperties = 20,
    kFixedMessageSlotCount = 28,
};

// Script kinds of a class.
enum ScriptKind : int32_t
{
    kScriptClassMissing = -7,
    kScriptGeneric = -6,
    kScriptInterface = -5,
    kScriptAbstract = -4,
    kScriptClassDoesNotExist = -3,
    kScriptUnrelated = -2,
    kScriptNotInitialized = -1,
    kScriptBehaviour = 0,
    kScriptScriptableObject = 1,
};

struct ScriptTransferCommandCache;

struct MonoScriptCache
{
    std::atomic<int32_t> refCount{1};
    Scripting::ClassPtr klass = nullptr;
    Scripting::MethodPtr* methods = nullptr; // 28 + message count entries, null without a table
    int32_t methodCount = 0;
    int32_t scriptKind = kScriptNotInitialized;
    uintptr_t key = 0;
    uint8_t isStateMachineBehaviour = 0;
    uint8_t sharedBetweenAnimators = 0;
    int32_t executionOrder = 0;
    std::atomic<ScriptTransferCommandCache*> transferCommands{nullptr};
    // The engine messages of the class's method table as a supported-messages mask, worked out for
    // the first behaviour that asks and shared by every behaviour of the class. Tagged with the
    // message registry's shape it was worked out against (see MonoBehaviour::GetSupportedMessages).
    std::atomic<uint64_t> supportedMessages{0};

    Scripting::MethodPtr GetMethod(int32_t slot) const
    {
        return (methods != nullptr && slot >= 0 && slot < methodCount) ? methods[slot] : nullptr;
    }
    static void Retain(MonoScriptCache* cache);
    static void Release(MonoScriptCache* cache);
};

// A checker decides what a module slot keeps: (method, class, context object) -> method or null.
typedef Scripting::MethodPtr (*ScriptMessageChecker)(Scripting::MethodPtr method, Scripting::ClassPtr klass, Object* context);
void RegisterScriptMessageSlot(int32_t slot, ScriptMessageChecker checker, const char* name);

// A cache with one new reference for the caller: the one the script manager's map holds for the
// class, else a newly built one. A non-zero execution order overwrites the cached one.
MonoScriptCache* GetMonoScriptCache(Scripting::ClassPtr klass, Object* context, int32_t executionOrder);
MonoScriptCache* BuildScriptMethodCache(Scripting::ClassPtr klass, Object* context, int32_t executionOrder);
// Caches held by the script manager's map (tests and shut-down).
size_t GetScriptCacheMapSize();
void ClearScriptCacheMap();
CallbackArray<MonoScriptCache*>& ScriptCacheCreatedCallbacks();

bool CheckMessageMethodParameters(Scripting::MethodPtr method, Scripting::ClassPtr klass, const Scripting::ClassPtr* expected,
                                  int32_t count, Object* context);
bool ReturnsEnumerator(Scripting::MethodPtr method);
// Searches the class, then its bases (only the class with kScriptingMethodThisClassOnly).
Scripting::MethodPtr FindMethodInClassHierarchy(Scripting::ClassPtr klass, const char* name, uint32_t flags);
Scripting::MethodPtr FindMethodBelowClass(const char* name, Scripting::ClassPtr klass, Scripting::ClassPtr stopClass);
Scripting::ClassPtr SkipGenericBaseClasses(Scripting::ClassPtr klass, Scripting::ClassPtr stopClass);
Scripting::MethodPtr FindClassMethodByName(const char* assembly, const char* nameSpace, const char* className,
                                           const char* methodName);
Scripting::MethodPtr FindMethodOrNull(Scripting::ClassPtr klass, const char* name);

// The engine type of a script class: the class or its nearest engine base whose name is a
// registered type of the matching kind ("ScriptableObject" counts as "MonoBehaviour"); null when none.
const TypeRecord* FindNativeTypeForScriptClass(Scripting::ClassPtr klass);

// The engine's base script classes.
Scripting::ClassPtr GetMonoBehaviourScriptClass();
Scripting::ClassPtr GetScriptableObjectScriptClass();
Scripting::ClassPtr GetEngineObjectScriptClass();

// A text asset: any bytes.
class TextAsset : public NamedObject
{
    DECLARE_NATIVE_CLASS(TextAsset, NamedObject, TextAsset)
public:
    explicit TextAsset(MemLabelId label) : NamedObject(label) {}
    const core::string& GetScript() const { return m_Script; }
    void SetScript(const core::string& text) { m_Script = text; }
    // A new managed byte array holding a copy of the text.
    Scripting::ArrayPtr CreateBytesArray() const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Script, "m_Script", 0);
        transfer.Align();
    }

protected:
    core::string m_Script;
};

// A shader program's source kept as a text asset. Its two texts of its own are never stored or
// filled: the file form is exactly the text asset's.
class SourceProgram : public TextAsset
{
    DECLARE_NATIVE_CLASS(SourceProgram, TextAsset, SourceProgram)
public:
    explicit SourceProgram(MemLabelId label) : TextAsset(label) {}
    virtual const core::string& GetProcessedSource() const { return m_ProcessedSource; }

protected:
    core::string m_Source;
    core::string m_ProcessedSource;
};

class MonoScript : public TextAsset
{
    DECLARE_NATIVE_CLASS(MonoScript, TextAsset, MonoScript)
public:
    explicit MonoScript(MemLabelId label);
    ~MonoScript() override;

    void AwakeAfterLoad(int32_t mode) override;
    void PrepareAfterLoad() override;
    void CleanupBeforeDestroy() override;

    virtual const char* GetScriptClassName() const { return m_ClassName.c_str(); }
    core::string GetScriptFullClassName() const;
    const core::string& GetNameSpace() const { return m_Namespace; }
    const core::string& GetAssemblyName() const { return m_AssemblyName; }
    int32_t GetExecutionOrder() const { return m_ExecutionOrder; }
    void SetExecutionOrder(int32_t order) { m_ExecutionOrder = order; }
    void SetNames(const char* assembly, const char* nameSpace, const char* className);
    // Names from the class: nested path joined by '/', the outermost class's namespace, the image.
    void InitializeFromClass(Scripting::ClassPtr klass);
    void RebuildCache();

    MonoScriptCache* GetScriptCache() const { return m_Cache; }
    Scripting::ClassPtr GetClass() const { return m_Cache != nullptr ? m_Cache->klass : nullptr; }
    int32_t GetScriptKind() const { return m_Cache != nullptr ? m_Cache->scriptKind : kScriptNotInitialized; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        NamedObject::Transfer(transfer);
        transfer.SetVersion(5);
        transfer.Transfer(m_ExecutionOrder, "m_ExecutionOrder", 0);
        transfer.Transfer(m_PropertiesHash, "m_PropertiesHash", 0);
        transfer.Transfer(m_ClassName, "m_ClassName", 0);
        transfer.Align();
        transfer.Transfer(m_Namespace, "m_Namespace", 0);
        transfer.Align();
        transfer.Transfer(m_AssemblyName, "m_AssemblyName", 0);
        transfer.Align();
    }

private:
    int32_t m_ExecutionOrder = 0;
    Hash128 m_PropertiesHash;
    MonoScriptCache* m_Cache = nullptr;
    core::string m_ClassName;
    core::string m_Namespace;
    core::string m_AssemblyName;
};

// Factories of TextAsset and MonoScript; before RegisterAllClasses.
void BindMonoScriptClasses();
