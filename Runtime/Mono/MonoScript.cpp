// vivov: own unit (its file-scope names clash with other files of a batch)
#include "Runtime/Mono/MonoScript.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>

#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/SerializedScriptFields.h"
#include "Runtime/Scripting/CoreModuleClasses.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingAttributeCache.h"
#include "Runtime/Utilities/Word.h"
#include "platform/managed/Corlib.h"

using namespace Scripting;

namespace
{
struct SlotDesc
{
    const char* name;
    ScriptMessageChecker checker;
};

Scripting::MethodPtr CheckOnRenderImageMethod(MethodPtr method, ClassPtr klass, Object* context);
Scripting::MethodPtr CheckOnAudioFilterReadMethod(MethodPtr method, ClassPtr klass, Object* context);

SlotDesc g_Slots[kFixedMessageSlotCount] = {
    {"Update", nullptr},
    {"LateUpdate", nullptr},
    {"FixedUpdate", nullptr},
    {"Awake", nullptr},
    {"__internalAwake", nullptr},
    {"Start", nullptr},
    {"Main", nullptr},
    {"OnRenderObject", nullptr},
    {"OnEnable", nullptr},
    {"OnEnableINTERNAL", nullptr},
    {"OnDisable", nullptr},
    {"OnDisableINTERNAL", nullptr},
    {"Start", nullptr},
    {"Main", nullptr},
    {"OnRenderImage", &CheckOnRenderImageMethod},
    {"OnDrawGizmos", nullptr},
    {"OnGUI", nullptr},
    {"OnValidate", nullptr},
    {"OnDestroy", nullptr},
    {"OnAudioFilterRead", &CheckOnAudioFilterReadMethod},
    {"OnDidApplyAnimationProperties", nullptr},
};

// The script manager's map from class key to cache; it holds one reference of its own.
std::mutex g_CacheMapMutex;
std::unordered_map<uintptr_t, MonoScriptCache*>& CacheMap()
{
    static auto* s_Map = new std::unordered_map<uintptr_t, MonoScriptCache*>();
    return *s_Map;
}

int32_t ContextID(Object* context)
{
    return context != nullptr ? context->GetInstanceID() : 0;
}

const char* ClassNameOf(ClassPtr klass)
{
    return klass != nullptr ? klass->GetName().c_str() : "";
}

ClassPtr EngineClass(const char* name)
{
    if (ClassPtr c = FindScriptClass(kCoreModuleAssembly, "VivovEngine", name))
        return c;
    return FindScriptClass("VivovEngine.dll", "VivovEngine", name);
}

ClassPtr RenderTextureClass()
{
    return EngineClass("RenderTexture");
}

MethodPtr CheckOnRenderImageMethod(MethodPtr method, ClassPtr klass, Object* context)
{
    ClassPtr rt = RenderTextureClass();
    ClassPtr expected[2] = {rt, rt};
    return CheckMessageMethodParameters(method, klass, expected, 2, context) ? method : nullptr;
}

MethodPtr CheckOnAudioFilterReadMethod(MethodPtr method, ClassPtr klass, Object* context)
{
    const Managed::CorlibClasses& corlib = Managed::GetCorlibClasses();
    ClassPtr expected[2] = {corlib.single != nullptr ? corlib.single->GetArrayClass() : nullptr, corlib.int32};
    return CheckMessageMethodParameters(method, klass, expected, 2, context) ? method : nullptr;
}

void FreeCache(MonoScriptCache* cache)
{
    DestroyScriptTransferCommandCache(cache->transferCommands.load());
    delete[] cache->methods;
    delete cache;
}

// Accepts a declared parameter class for an expected one: System.Object, the class itself or one
// of its bases.
bool ParameterAccepts(ClassPtr declared, ClassPtr expected)
{
    if (declared == nullptr)
        return false;
    if (declared == Managed::GetCorlibClasses().object)
        return true;
    return expected != nullptr && expected->IsSubclassOf(declared, true);
}

std::string JoinExpected(const ClassPtr* expected, int32_t count)
{
    std::string s;
    for (int32_t i = 0; i < count; ++i)
    {
        if (i > 0)
            s += " and ";
        s += expected[i] != nullptr ? expected[i]->GetName() : std::string("?");
    }
    return s + ".";
}

const TypeRecord* AnyObjectMessageType()
{
    return nullptr;
}

bool CheckEngineMessageParameter(const MessageIdentifier& message, MethodPtr method, ClassPtr klass, Object* context)
{
    (void)klass;
    const int32_t count = method->GetParamCount();
    std::string head = std::string("Script error: ") + message.messageName + "\n";
    const char* tail = "The message will be ignored.";
    if (count > 1)
    {
        ErrorStringObject((head + "The message must have 0 or 1 parameters.\n" + tail).c_str(), ContextID(context));
        return false;
    }
    if (count == 0)
        return true;
    if (message.parameterType == nullptr && message.scriptParameterClassName == nullptr)
    {
        ErrorStringObject((head + "The message may not have any parameters.\n" + tail).c_str(), ContextID(context));
        return false;
    }
    const Managed::TypeDesc& param = method->GetParamType(0);
    ClassPtr paramClass = param.GetClass();
    if (message.scriptParameterClassName != nullptr)
    {
        ClassPtr own = FindScriptClass("VivovEngine.dll", "VivovEngine", message.scriptParameterClassName);
        if (own != nullptr && own == paramClass)
            return true;
    }
    if (paramClass == Managed::GetCorlibClasses().object)
        return true;
    const char* typeName = message.parameterType != nullptr ? message.parameterType->className
                                                              : (message.scriptParameterClassName ? message.scriptParameterClassName : "");
    if (param.IsByRef())
    {
        ErrorStringObject((head + (param.IsOut() ? "out" : "ref") + " keyword is not allowed in " + typeName + " parameter.\n" + tail).c_str(),
                          ContextID(context));
        return false;
    }
    const TypeRecord* messageType = message.parameterType;
    bool ok = false;
    if (messageType != nullptr && messageType->IsDerivedFrom(TypeOf<Object>()))
    {
        const TypeRecord* native = FindNativeTypeForScriptClass(paramClass);
        ok = native != nullptr && native->IsDerivedFrom(messageType);
    }
    else if (messageType != nullptr)
    {
        MonoManager* manager = GetMonoManager();
        const TypeRecord* native = manager != nullptr ? manager->NativeTypeForScriptClass(paramClass) : nullptr;
        ok = native == messageType;
    }
    if (!ok && messageType != AnyObjectMessageType())
    {
        ErrorStringObject((head + "This message parameter has to be of type: " + typeName + "\n" + tail).c_str(), ContextID(context));
        return false;
    }
    return true;
}
} // namespace

// ---- lookup helpers ---------------------------------------------------------------------------------

ClassPtr GetMonoBehaviourScriptClass()
{
    return EngineClass("MonoBehaviour");
}

ClassPtr GetScriptableObjectScriptClass()
{
    return EngineClass("ScriptableObject");
}

ClassPtr GetEngineObjectScriptClass()
{
    return EngineClass("Object");
}

bool ReturnsEnumerator(MethodPtr method)
{
    if (method == nullptr)
        return false;
    ClassPtr ret = method->GetReturnType().GetClass();
    return ret != nullptr && ret == Managed::GetCorlibClasses().enumerator;
}

MethodPtr FindMethodInClassHierarchy(ClassPtr klass, const char* name, uint32_t flags)
{
    for (ClassPtr c = klass; c != nullptr; c = c->GetParent())
    {
        if (MethodPtr m = FindScriptingMethodByName(c, name, -1, flags | kScriptingMethodThisClassOnly))
            return m;
        if (flags & kScriptingMethodThisClassOnly)
            break;
    }
    return nullptr;
}

MethodPtr FindMethodBelowClass(const char* name, ClassPtr klass, ClassPtr stopClass)
{
    for (ClassPtr c = klass; c != nullptr && c != stopClass; c = c->GetParent())
        if (MethodPtr m = FindScriptingMethodByName(c, name, -1, kScriptingMethodThisClassOnly))
            return m;
    return nullptr;
}

ClassPtr SkipGenericBaseClasses(ClassPtr klass, ClassPtr stopClass)
{
    ClassPtr c = klass;
    while (c != nullptr && c != stopClass && c->IsGenericDefinition())
        c = c->GetParent();
    return c;
}

MethodPtr FindClassMethodByName(const char* assembly, const char* nameSpace, const char* className, const char* methodName)
{
    ClassPtr c = FindScriptClass(assembly, nameSpace, className);
    return c != nullptr ? FindScriptingMethodByName(c, methodName, -1, kScriptingMethodThisClassOnly) : nullptr;
}

MethodPtr FindMethodOrNull(ClassPtr klass, const char* name)
{
    return klass != nullptr ? FindMethodInClassHierarchy(klass, name, kScriptingMethodAny) : nullptr;
}

bool CheckMessageMethodParameters(MethodPtr method, ClassPtr klass, const ClassPtr* expected, int32_t count, Object* context)
{
    if (method->GetParamCount() != count)
    {
        core::string prefix = FormatString("Script error (%s): %s.\n", ClassNameOf(klass), method->GetName().c_str());
        core::string text = FormatString("%sThe function must have exactly %i parameters.\n%s", prefix.c_str(), count,
                                         "The function will be ignored.");
        ErrorStringObject(text.c_str(), ContextID(context));
        return false;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        if (!ParameterAccepts(method->GetParamType(i).GetClass(), expected[i]))
        {
            core::string text = FormatString("Script error(%s): %s.\n", ClassNameOf(klass), method->GetName().c_str());
            text += "The function parameters have to be of type: ";
            text += JoinExpected(expected, count).c_str();
            text += "\nThe function will be ignored.";
            ErrorStringObject(text.c_str(), ContextID(context));
            return false;
        }
    }
    return true;
}

void RegisterScriptMessageSlot(int32_t slot, ScriptMessageChecker checker, const char* name)
{
    if (slot < 21 || slot >= kFixedMessageSlotCount)
    {
        ErrorString("RegisterScriptMessageSlot: only slots 21 to 27 belong to modules");
        return;
    }
    g_Slots[slot].name = name;
    g_Slots[slot].checker = checker;
}

CallbackArray<MonoScriptCache*>& ScriptCacheCreatedCallbacks()
{
    static CallbackArray<MonoScriptCache*> s_Callbacks;
    return s_Callbacks;
}

// ---- cache ------------------------------------------------------------------------------------------

MonoScriptCache* BuildScriptMethodCache(ClassPtr klass, Object* context, int32_t executionOrder)
{
    MonoScriptCache* cache = new MonoScriptCache();
    cache->klass = klass;
    cache->key = ~reinterpret_cast<uintptr_t>(klass);
    cache->executionOrder = executionOrder;

    ClassPtr behaviourClass = GetMonoBehaviourScriptClass();
    ClassPtr scriptableClass = GetScriptableObjectScriptClass();
    if (klass == nullptr)
        cache->scriptKind = kScriptClassMissing;
    else if (klass->IsAbstract() || klass->IsInterface())
        cache->scriptKind = kScriptAbstract;
    else if (klass->IsGenericDefinition() || klass->IsGenericInstance())
        cache->scriptKind = kScriptGeneric;
    else if (behaviourClass != nullptr && klass->IsSubclassOf(behaviourClass, false))
        cache->scriptKind = kScriptBehaviour;
    else if (scriptableClass != nullptr && klass->IsSubclassOf(scriptableClass, false))
        cache->scriptKind = kScriptScriptableObject;
    else
        cache->scriptKind = kScriptUnrelated;
    if (cache->scriptKind != kScriptBehaviour && cache->scriptKind != kScriptScriptableObject)
        return cache;

    MessageRegistry* registry = GetMessageRegistry();
    const int32_t messageCount = registry != nullptr ? static_cast<int32_t>(registry->size()) : 0;
    cache->methodCount = kFixedMessageSlotCount + messageCount;
    cache->methods = new MethodPtr[static_cast<size_t>(cache->methodCount)]();

    // Bases first, so that the most derived definition of a name replaces the others.
    std::vector<ClassPtr> chain;
    ClassPtr objectClass = GetEngineObjectScriptClass();
    for (ClassPtr c = klass; c != nullptr; c = c->GetParent())
    {
        chain.push_back(c);
        if (c == objectClass)
            break;
    }
    std::map<std::string, MethodPtr> byName;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        for (const Managed::Method* m : (*it)->GetMethods())
            if (!m->IsStatic())
                byName[m->GetName()] = m;

    const std::string className = klass->GetName();
    for (int32_t slot = 0; slot < kFixedMessageSlotCount; ++slot)
    {
        const SlotDesc& desc = g_Slots[slot];
        if (desc.name == nullptr)
            continue;
        auto found = byName.find(desc.name);
        if (found == byName.end())
            continue;
        MethodPtr method = found->second;
        if (desc.checker != nullptr)
            cache->methods[slot] = desc.checker(method, klass, context);
        else if (method->GetParamCount() > 0)
            ErrorStringObject(("Script error (" + className + "): " + desc.name + "() can not take parameters.").c_str(), ContextID(context));
        else if (ReturnsEnumerator(method))
        {
            if (slot == kSlotStart || slot == kSlotMain)
                cache->methods[slot] = method;
            else if (slot != kSlotStartPlain && slot != kSlotMainPlain)
                ErrorStringObject(("Script error (" + className + "): " + desc.name + "() can not be a coroutine.").c_str(), ContextID(context));
        }
        else
            cache->methods[slot] = method;
    }

    for (int32_t i = 0; i < messageCount; ++i)
    {
        const MessageIdentifier* message = (*registry)[static_cast<size_t>(i)];
        if (message == nullptr || !message->HasOption(MessageIdentifier::kSendToScripts))
            continue;
        auto found = byName.find(message->messageName);
        if (found == byName.end())
            continue;
        if (std::strcmp(message->messageName, "OnLevelWasLoaded") == 0)
        {
            core::string text = FormatString("%s was found on %s\n%s", message->messageName, className.c_str(),
                                             "This message has been deprecated and will be removed in a later version of Vivov.\n"
                                             "Add a delegate to SceneManager.sceneLoaded instead to get notifications after scene loading has completed");
            WarningStringObject(text.c_str(), ContextID(context));
        }
        const int32_t id = message->messageID >= 0 ? message->messageID : i;
        if (id >= messageCount)
            continue;
        if (CheckEngineMessageParameter(*message, found->second, klass, context))
            cache->methods[kFixedMessageSlotCount + id] = found->second;
    }

    if (cache->executionOrder == 0)
    {
        if (ScriptingAttributeCache* attributes = GetScriptingAttributeCache())
            cache->executionOrder = attributes->GetDefaultExecutionOrder(klass);
    }
    ScriptCacheCreatedCallbacks().Invoke(cache);
    return cache;
}

MonoScriptCache* GetMonoScriptCache(ClassPtr klass, Object* context, int32_t executionOrder)
{
    const uintptr_t key = ~reinterpret_cast<uintptr_t>(klass);
    {
        std::lock_guard<std::mutex> lock(g_CacheMapMutex);
        auto it = CacheMap().find(key);
        if (it != CacheMap().end())
        {
            MonoScriptCache* cache = it->second;
            cache->refCount.fetch_add(1);
            if (executionOrder != 0)
                cache->executionOrder = executionOrder;
            return cache;
        }
    }
    return BuildScriptMethodCache(klass, context, executionOrder);
}

void MonoScriptCache::Retain(MonoScriptCache* cache)
{
    if (cache == nullptr)
        return;
    cache->refCount.fetch_add(1);
    std::lock_guard<std::mutex> lock(g_CacheMapMutex);
    if (CacheMap().find(cache->key) == CacheMap().end())
    {
        // The map's own reference.
        cache->refCount.fetch_add(1);
        CacheMap()[cache->key] = cache;
    }
}

void MonoScriptCache::Release(MonoScriptCache* cache)
{
    if (cache == nullptr)
        return;
    const int32_t now = cache->refCount.fetch_sub(1) - 1;
    if (now == 0)
    {
        FreeCache(cache);
        return;
    }
    // Only the map's reference left: drop it.
    bool dropMapReference = false;
    {
        std::lock_guard<std::mutex> lock(g_CacheMapMutex);
        auto it = CacheMap().find(cache->key);
        if (it != CacheMap().end() && it->second == cache && cache->refCount.load() <= 1)
        {
            CacheMap().erase(it);
            dropMapReference = true;
        }
    }
    if (dropMapReference && cache->refCount.fetch_sub(1) - 1 == 0)
        FreeCache(cache);
}

size_t GetScriptCacheMapSize()
{
    std::lock_guard<std::mutex> lock(g_CacheMapMutex);
    return CacheMap().size();
}

void ClearScriptCacheMap()
{
    std::vector<MonoScriptCache*> caches;
    {
        std::lock_guard<std::mutex> lock(g_CacheMapMutex);
        for (auto& kv : CacheMap())
            caches.push_back(kv.second);
        CacheMap().clear();
    }
    for (MonoScriptCache* c : caches)
        if (c->refCount.fetch_sub(1) - 1 == 0)
            FreeCache(c);
}

// ---- TextAsset and MonoScript --------------------------------------------------------------------

ArrayPtr TextAsset::CreateBytesArray() const
{
    ArrayPtr array = ScriptingArrayNew(Managed::GetCorlibClasses().byte, 1, static_cast<uint32_t>(m_Script.size()));
    if (array != nullptr && !m_Script.empty())
        std::memcpy(ScriptingArrayElementPtr(array, 0, 1), m_Script.data(), m_Script.size());
    return array;
}

MonoScript::MonoScript(MemLabelId label) : TextAsset(label)
{
}

MonoScript::~MonoScript()
{
    MonoScriptCache::Release(m_Cache);
    m_Cache = nullptr;
}

void MonoScript::SetNames(const char* assembly, const char* nameSpace, const char* className)
{
    m_AssemblyName = assembly != nullptr ? assembly : "";
    m_Namespace = nameSpace != nullptr ? nameSpace : "";
    m_ClassName = className != nullptr ? className : "";
}

core::string MonoScript::GetScriptFullClassName() const
{
    if (m_Namespace.empty())
        return m_ClassName;
    return m_Namespace + "." + m_ClassName;
}

void MonoScript::InitializeFromClass(ClassPtr klass)
{
    if (klass == nullptr)
        return;
    std::string name = klass->GetName();
    ClassPtr outer = klass;
    while (outer->GetDeclaringClass() != nullptr)
    {
        outer = outer->GetDeclaringClass();
        name = outer->GetName() + "/" + name;
    }
    m_ClassName = name.c_str();
    m_Namespace = outer->GetNamespace().c_str();
    m_AssemblyName = klass->GetImage() != nullptr ? klass->GetImage()->GetName().c_str() : "";
}

void MonoScript::RebuildCache()
{
    MonoManager* manager = GetMonoManager();
    if (manager != nullptr && manager->GetAssemblyCount() == 0)
        return;
    ClassPtr klass = FindScriptingClass(m_AssemblyName.c_str(), m_Namespace.c_str(), m_ClassName.c_str());
    MonoScriptCache* old = m_Cache;
    m_Cache = GetMonoScriptCache(klass, this, m_ExecutionOrder);
    MonoScriptCache::Release(old);
    // GetMonoScriptCache handed us a reference; Retain registers the cache with the map.
    MonoScriptCache::Retain(m_Cache);
    MonoScriptCache::Release(m_Cache);
}

void MonoScript::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    if ((mode & 2) == 0)
        RebuildCache();
}

void MonoScript::PrepareAfterLoad()
{
    Super::PrepareAfterLoad();
    // A script read from a file builds its class cache right after its read, so the components of
    // the same load are bound to its class and the script manager finds it by class.
    RebuildCache();
}

void MonoScript::CleanupBeforeDestroy()
{
    MonoScriptCache::Release(m_Cache);
    m_Cache = nullptr;
    Super::CleanupBeforeDestroy();
}

void BindMonoScriptClasses()
{
    NativeClassBinding text;
    text.factory = &ProduceNativeObject<TextAsset>;
    text.size = sizeof(TextAsset);
    BindNativeClass(NativeType::TextAsset, text);
    NativeClassBinding source;
    source.factory = &ProduceNativeObject<SourceProgram>;
    source.size = sizeof(SourceProgram);
    BindNativeClass(NativeType::SourceProgram, source);
    NativeClassBinding script;
    script.factory = &ProduceNativeObject<MonoScript>;
    script.size = sizeof(MonoScript);
    BindNativeClass(NativeType::MonoScript, script);
}
