#include "Runtime/Mono/MonoManager.h"

#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <unordered_map>

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ApplicationSupport.h"
#include "Runtime/Scripting/CoreModuleClasses.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/FeatureModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptProfilerState.h"
#include "Runtime/Scripting/ScriptingAttributeCache.h"
#include "Runtime/Scripting/ScriptStackTrace.h"
#include "platform/managed/Runtime.h"

using namespace Scripting;

// ---- ScriptingManager -----------------------------------------------------------------------------

ScriptingManager::ScriptingManager(MemLabelId label) : GlobalGameManager(label)
{
}

ScriptingManager::~ScriptingManager() = default;

ClassPtr ScriptingManager::GetScriptClassForNativeType(uint32_t typeIndex) const
{
    return typeIndex < m_ScriptClassByType.size() ? m_ScriptClassByType[typeIndex] : nullptr;
}

const TypeRecord* ScriptingManager::NativeTypeForScriptClass(ClassPtr klass) const
{
    auto it = std::lower_bound(m_NativeTypePairs.begin(), m_NativeTypePairs.end(), klass,
                               [](const std::pair<ClassPtr, const TypeRecord*>& p, ClassPtr c) {
                                   return reinterpret_cast<uintptr_t>(p.first) < reinterpret_cast<uintptr_t>(c);
                               });
    return it != m_NativeTypePairs.end() && it->first == klass ? it->second : nullptr;
}

core::string ScriptingManager::GetAssemblyName(uint32_t index) const
{
    if (index < m_AssemblyImages.size() && index < m_AssemblyNames.size() && m_AssemblyImages[index] != nullptr)
        return m_AssemblyNames[index];
    return core::string(kMemString);
}

ClassPtr FindModuleScriptClass(const char* className, const char* moduleName)
{
    static const char* const kNamespaces[] = {
        "VivovEngine", "VivovEngine.Audio", "VivovEngine.Playables", "VivovEngine.Playables.Audio",
        "VivovEngine.U2D", "VivovEngine.AI", "VivovEngine.Profiling", "VivovEngine.XR", "VivovEngine.Rendering",
        "VivovEngine.Animations", "VivovEngine.Tilemaps", "VivovEngine.Experimental.U2D", "VivovEngine.Video",
        "VivovEngine.Experimental.VFX"};
    char assembly[256];
    snprintf(assembly, sizeof assembly, "VivovEngine.%sModule.dll", moduleName);
    for (const char* ns : kNamespaces)
    {
        if (ClassPtr c = FindScriptClass(assembly, ns, className))
            return c;
    }
    return nullptr;
}

ClassPtr FindEngineTypeScriptClass(const char* className, const char* moduleName)
{
    if (ClassPtr c = FindModuleScriptClass(className, moduleName))
        return c;
    return FindScriptClass("VivovEngine.dll", "VivovEngine", className);
}

void ScriptingManager::RebuildNativeTypeTables()
{
    TypeRegistry& registry = GetTypeRegistry();
    dynamic_array<const TypeRecord*> types(kMemTempAlloc);
    registry.FindAllDerivedClasses(&NativeType::Object, types, false);

    m_ScriptClassByType.clear();
    m_ScriptClassByType.resize_initialized(registry.GetTypeCount(), nullptr);
    m_NativeTypePairs.clear();

    ClassPtr engineObject = FindScriptClass("VivovEngine.dll", "VivovEngine", "Object");
    // A type's own script class (null when none is an engine object class), looked up once per
    // type: the walks over the base classes ask for the same few bases again and again.
    std::unordered_map<const TypeRecord*, ClassPtr> ownClasses;
    ownClasses.reserve(types.size() + 1);
    auto ownClass = [engineObject, &ownClasses](const TypeRecord* type) {
        auto found = ownClasses.find(type);
        if (found != ownClasses.end())
            return found->second;
        ClassPtr c = FindEngineTypeScriptClass(type->GetName(), type->GetModule());
        if (c == nullptr || engineObject == nullptr || !c->IsSubclassOf(engineObject, true))
            c = nullptr;
        ownClasses.emplace(type, c);
        return c;
    };
    for (size_t i = 0; i < types.size(); ++i)
    {
        const TypeRecord* type = types[i];
        if (type == &NativeType::Object || type->typeIndex == kTypeIndexUnassigned)
            continue;
        ClassPtr own = ownClass(type);
        ClassPtr entry = own;
        for (const TypeRecord* base = type->GetBaseClass(); entry == nullptr && base != nullptr; base = base->GetBaseClass())
        {
            entry = ownClass(base);
            if (base == &NativeType::Object)
                break;
        }
        if (type->typeIndex < m_ScriptClassByType.size())
            m_ScriptClassByType[type->typeIndex] = entry;
        if (own != nullptr)
            m_NativeTypePairs.emplace_back(own, type);
    }

    auto appendPair = [this](ClassPtr c, const TypeRecord* t) {
        if (c != nullptr)
            m_NativeTypePairs.emplace_back(c, t);
    };
    appendPair(FindModuleScriptClass("Collision", "Physics"), &NativeType::Collision);
    appendPair(FindModuleScriptClass("Collision2D", "Physics2D"), &NativeType::Collision2D);
    appendPair(m_CommonClasses.boolean, &NativeType::Bool);
    appendPair(m_CommonClasses.int32, &NativeType::Int);
    appendPair(m_CommonClasses.single, &NativeType::Float);

    std::stable_sort(m_NativeTypePairs.begin(), m_NativeTypePairs.end(), [](const auto& a, const auto& b) {
        return reinterpret_cast<uintptr_t>(a.first) < reinterpret_cast<uintptr_t>(b.first);
    });
    // The first pair appended for a class wins.
    m_NativeTypePairs.erase(std::unique(m_NativeTypePairs.begin(), m_NativeTypePairs.end(),
                                        [](const auto& a, const auto& b) { return a.first == b.first; }),
                            m_NativeTypePairs.end());
}

// ---- MonoManager ----------------------------------------------------------------------------------

namespace
{
CallbackArray<>& ScriptsLoadedCallbacks()
{
    static CallbackArray<> callbacks;
    return callbacks;
}

std::string StripExtension(const char* name)
{
    std::string s(name);
    size_t dot = s.rfind('.');
    return dot == std::string::npos ? s : s.substr(0, dot);
}
} // namespace

CallbackArray<>& GetScriptsLoadedCallbacks()
{
    return ScriptsLoadedCallbacks();
}

MonoManager::MonoManager(MemLabelId label) : ScriptingManager(label)
{
}

MonoManager::~MonoManager()
{
    m_ShuttingDown = true;
    RemoveScriptStackTraceHook();
    ClearCommonScriptingClasses(m_CommonClasses);
}

void MonoManager::SetAssemblies(const dynamic_array<core::string>& names, const dynamic_array<int32_t>& types)
{
    m_AssemblyNames = names;
    m_AssemblyTypes = types;
    m_AssemblyTypes.resize_initialized(m_AssemblyNames.size(), 0);
}

void MonoManager::AddScript(int32_t instanceID)
{
    int32_t* end = m_Scripts.data() + m_Scripts.size();
    int32_t* at = std::lower_bound(m_Scripts.data(), end, instanceID);
    if (at != end && *at == instanceID)
        return;
    m_Scripts.insert(at, instanceID);
}

MonoScript* MonoManager::FindMonoScriptForClass(ClassPtr klass) const
{
    if (klass == nullptr)
        return nullptr;
    for (size_t i = 0; i < m_Scripts.size(); ++i)
    {
        MonoScript* script = PPtr<MonoScript>(m_Scripts[i]).Dereference();
        if (script != nullptr && script->GetClass() == klass)
            return script;
    }
    return nullptr;
}

MonoScript* MonoManager::FindMonoScriptByName(const char* name) const
{
    if (name == nullptr || *name == 0)
        return nullptr;
    const char* lastDot = std::strrchr(name, '.');
    const char* className = lastDot != nullptr ? lastDot + 1 : name;
    const std::string nameSpace = lastDot != nullptr ? std::string(name, lastDot) : std::string();
    for (size_t i = 0; i < m_Scripts.size(); ++i)
    {
        MonoScript* script = PPtr<MonoScript>(m_Scripts[i]).Dereference();
        if (script == nullptr || std::strcmp(script->GetScriptClassName(), className) != 0)
            continue;
        if (lastDot == nullptr || nameSpace == script->GetNameSpace().c_str())
            return script;
    }
    return nullptr;
}

namespace
{
MonoScript* ProduceMonoScriptForClass(ClassPtr klass, MonoManager* manager)
{
    if (klass == nullptr)
        return nullptr;
    MonoScript* script =
        static_cast<MonoScript*>(Object::Produce(TypeOf<MonoScript>(), TypeOf<MonoScript>(), 0, kMemBaseObject, kCreateObjectDefault));
    if (script == nullptr)
        return nullptr;
    script->Reset();
    script->ResetWithSmartDefaults();
    script->InitializeFromClass(klass);
    if (manager != nullptr)
        manager->AddScript(script->GetInstanceID());
    script->AwakeAfterLoad(4);
    return script;
}
} // namespace

MonoScript* MonoManager::CreateMonoScriptForClass(ClassPtr klass)
{
    return ProduceMonoScriptForClass(klass, this);
}

MonoScript* CreateRuntimeMonoScript(ClassPtr klass)
{
    return ProduceMonoScriptForClass(klass, GetMonoManager());
}

int32_t MonoManager::GetAssemblyIndex(ImagePtr image) const
{
    if (image == nullptr)
        return -1;
    for (size_t i = 0; i < m_AssemblyImages.size(); ++i)
        if (m_AssemblyImages[i] == image)
            return static_cast<int32_t>(i);
    return -1;
}

ImagePtr MonoManager::GetAssemblyImage(uint32_t index) const
{
    return index < m_AssemblyImages.size() ? m_AssemblyImages[index] : nullptr;
}

ClassPtr MonoManager::FindClassInAssembly(const char* assembly, const char* nameSpace, const char* name) const
{
    if (std::strcmp(assembly, "mscorlib.dll") == 0)
    {
        ImagePtr corlib = Managed::GetCorlibImage();
        return corlib != nullptr ? corlib->FindClass(nameSpace, name) : nullptr;
    }
    int32_t index = -1;
    std::string wanted(assembly);
    std::string wantedStem = StripExtension(assembly);
    for (size_t i = 0; i < m_AssemblyNames.size() && index < 0; ++i)
    {
        if (m_AssemblyImages.size() <= i || m_AssemblyImages[i] == nullptr)
            continue;
        std::string n(m_AssemblyNames[i].c_str());
        if (n == wanted || StripExtension(n.c_str()) == wanted || n == wantedStem || StripExtension(n.c_str()) == wantedStem)
            index = static_cast<int32_t>(i);
    }
    if (index < 0)
        return nullptr;
    ClassPtr found = m_AssemblyImages[static_cast<size_t>(index)]->FindClass(nameSpace, name);
    if (found != nullptr || index != 0)
        return found;
    // A class asked of the first assembly may live in any assembly marked as searchable.
    for (size_t i = 1; i < m_AssemblyImages.size(); ++i)
    {
        int32_t type = i < m_AssemblyTypes.size() ? m_AssemblyTypes[i] : 0;
        if ((type & (2 | 4)) == 0 || m_AssemblyImages[i] == nullptr)
            continue;
        if (ClassPtr c = m_AssemblyImages[i]->FindClass(nameSpace, name))
            return c;
    }
    return nullptr;
}

void MonoManager::AwakeAfterLoad(int32_t mode)
{
    (void)mode;
    m_AssemblyImages.clear();
    m_AssemblyImages.resize_initialized(m_AssemblyNames.size(), nullptr);
    for (size_t i = 0; i < m_AssemblyNames.size(); ++i)
    {
        if (!m_AssemblyNames[i].empty())
            m_AssemblyImages[i] = Managed::OpenAssembly(m_AssemblyNames[i].c_str());
    }

    InitializeSynchronizationContext();
    if (ClassPtr handler = FindScriptClass("VivovEngine.dll", "VivovEngine", "UnhandledExceptionHandler"))
    {
        if (MethodPtr m = FindScriptingMethodByName(handler, "RegisterUECatcher", -1))
            ScriptingInvocation(m).Invoke();
    }

    FillCommonScriptingClasses(m_CommonClasses);
    // The feature modules' tables are built here, on the main thread, for every module whose
    // assembly is loaded; none is then first built from the audio thread.
    BuildFeatureModuleScriptingClasses();
    if (MethodPtr setFolder = GetCoreScriptingClasses().GetMethod(kCore_StackTraceUtility_SetProjectFolder))
    {
        char cwd[4096];
        std::string folder = getcwd(cwd, sizeof cwd) != nullptr ? cwd : "";
        if (!folder.empty())
            folder += "/";
        ScriptingInvocation invocation(setFolder);
        invocation.arguments.AddString(folder.c_str());
        invocation.Invoke();
    }

    RebuildNativeTypeTables();
    InstallScriptStackTraceHook();
    ScriptsLoadedCallbacks().Invoke();
}

// ---- manager access and start-up ------------------------------------------------------------------

MonoManager* GetMonoManager()
{
    Object* o = GetManagerPtrFromContext(ManagerContext::kMonoManager);
    if (o == nullptr || !o->Is<MonoManager>())
        return nullptr;
    return static_cast<MonoManager*>(o);
}

void BindScriptingNativeClasses()
{
    NativeClassBinding binding;
    binding.factory = &ProduceNativeObject<MonoManager>;
    binding.size = sizeof(MonoManager);
    BindNativeClass(NativeType::MonoManager, binding);
}

void LogScriptingException(ObjectPtr exception, int32_t instanceID, const char* prefix, bool forward)
{
    if (exception == nullptr)
        return;
    ScriptExceptionInfo info;
    ExtractScriptExceptionInfo(exception, info);
    std::string message = prefix != nullptr ? std::string(prefix) + info.message.c_str() : std::string(info.message.c_str());
    LogEntryData entry;
    entry.message = message.c_str();
    entry.exceptionClass = GetScriptingExceptionClassName(exception);
    entry.stackTrace = info.stackTrace.c_str();
    entry.consoleStackTrace = info.rawStackTrace.c_str();
    entry.errorNumber = info.errorNumber;
    entry.file = info.file.c_str();
    entry.line = info.line;
    entry.mode = 0x420100;
    entry.instanceID = instanceID;
    entry.forwardToCallbacks = forward;
    WriteLogEntry(entry);
}

bool InitializeScriptingRuntime(const char* configFolder, const char* dataFolder, int argc, const char** argv)
{
    RegisterInternalCallsEntry();
    // What the runtime is handed before it starts: the command line, its two folders and no
    // debugger. A missing argv or a null entry counts as no argument rather than a crash.
    Managed::RuntimeOptions options;
    for (int i = 0; argv != nullptr && i < argc; ++i)
        options.commandLine.emplace_back(argv[i] != nullptr ? argv[i] : "");
    options.configFolder = configFolder != nullptr ? configFolder : "";
    options.dataFolder = dataFolder != nullptr ? dataFolder : "";
    options.debuggerAgentOptions = "";
    CreateScriptProfilerState();
    CreateScriptingAttributeCache();
    std::setlocale(LC_ALL, "C");
    options.rootDomainName = "Script Root Domain";
    Managed::InitializeRuntime(options);
    Managed::SetApplicationConfiguration("unused_application_configuration");
    // The script classes the coroutine runner reads fields of, before stubs could take their names.
    RegisterMonoScriptClasses();
    RegisterCoreModuleClasses();
    InstallScriptingObjectHooks();
    return true;
}

void CleanupScriptingRuntime()
{
    RemoveScriptStackTraceHook();
    DestroyScriptProfilerState();
    DestroyScriptingAttributeCache();
}

// ---- per-type execution order -----------------------------------------------------------------------

namespace
{
struct TypeOrder
{
    int32_t group = 21;
    int32_t order = 0;
};
dynamic_array<TypeOrder>& TypeOrders()
{
    static dynamic_array<TypeOrder> orders(kMemScriptManager);
    return orders;
}
} // namespace

void SetTypeExecutionOrder(const TypeRecord* type, int32_t group, int32_t order)
{
    if (type == nullptr || type->typeIndex == kTypeIndexUnassigned)
        return;
    dynamic_array<TypeOrder>& orders = TypeOrders();
    if (orders.size() <= type->typeIndex)
        orders.resize_initialized(type->typeIndex + 1, TypeOrder());
    orders[type->typeIndex] = TypeOrder{group, order};
}

int32_t GetTypeWakeGroup(const TypeRecord* type)
{
    if (type == nullptr || type->typeIndex >= TypeOrders().size())
        return 21;
    return TypeOrders()[type->typeIndex].group;
}

int32_t GetTypeExecutionOrder(const TypeRecord* type)
{
    if (type == nullptr || type->typeIndex >= TypeOrders().size())
        return 0;
    return TypeOrders()[type->typeIndex].order;
}
