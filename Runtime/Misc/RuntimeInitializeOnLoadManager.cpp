#include "Runtime/Misc/RuntimeInitializeOnLoadManager.h"

#include "Runtime/BaseClasses/TypeRegistry.h"
#include "serialization/AwakeFromLoadQueue.h"
#include "serialization/ObjectTransferRegistration.h"

namespace
{
RuntimeInitializeOnLoadManager::MethodRunner g_Runner = nullptr;

template<class T>
const T* At(const std::vector<T>& list, int32_t index)
{
    return index >= 0 && static_cast<size_t>(index) < list.size() ? &list[index] : nullptr;
}
} // namespace

void SetRuntimeInitializeMethodRunner(RuntimeInitializeOnLoadManager::MethodRunner runner)
{
    g_Runner = runner;
}

void RuntimeInitializeOnLoadManager::RunList(const std::vector<int32_t>& order)
{
    for (int32_t k : order)
    {
        // Indices come from the data file: an entry that points outside the tables is skipped.
        const ClassMethodInfo* method = At(m_ClassMethodInfos, k);
        const ClassInfo* cls = method != nullptr ? At(m_ClassInfos, method->m_ClassIndex) : nullptr;
        const core::string* assembly = cls != nullptr ? At(m_AssemblyNames, cls->m_AssemblyNameIndex) : nullptr;
        const core::string* nameSpace = cls != nullptr ? At(m_NamespaceNames, cls->m_NamespaceIndex) : nullptr;
        if (assembly == nullptr || nameSpace == nullptr || g_Runner == nullptr)
            continue;
        g_Runner(assembly->c_str(), nameSpace->c_str(), cls->m_ClassName.c_str(), method->m_MethodName.c_str());
    }
}

void RuntimeInitializeOnLoadManager::ExecuteInitializeOnLoad(int32_t loadType)
{
    // Copies: a method that changes the manager cannot disturb the running list.
    if (loadType == 1)
    {
        std::vector<int32_t> vivov = m_BeforeVivovMethodExecutionOrders;
        RunList(vivov);
        std::vector<int32_t> game = m_BeforeMethodExecutionOrders;
        RunList(game);
    }
    else
    {
        std::vector<int32_t> vivov = m_AfterVivovMethodExecutionOrders;
        RunList(vivov);
        std::vector<int32_t> game = m_AfterMethodExecutionOrders;
        RunList(game);
    }
}

RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManager()
{
    return static_cast<RuntimeInitializeOnLoadManager*>(
        GetManagerPtrFromContext(ManagerContext::kRuntimeInitializeOnLoadManager));
}

void RuntimeInitializeOnBeforeSceneAwake(AwakeFromLoadQueue& awakeQueue, int32_t loadMode)
{
    if (loadMode != 2)
        return;
    RuntimeInitializeOnLoadManager* manager = GetRuntimeInitializeOnLoadManager();
    if (manager == nullptr)
        return;
    if (!manager->m_BeforeMethodExecutionOrders.empty())
        awakeQueue.EnsureTransformHierarchies();
    manager->ExecuteInitializeOnLoad(1);
}

void BindRuntimeInitializeOnLoadManagerClass()
{
    NativeClassBinding binding;
    binding.factory = &ProduceNativeObject<RuntimeInitializeOnLoadManager>;
    binding.size = sizeof(RuntimeInitializeOnLoadManager);
    BindNativeClass(NativeType::RuntimeInitializeOnLoadManager, binding);
    RegisterObjectTransfer<RuntimeInitializeOnLoadManager>();
}
