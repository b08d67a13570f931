#include "Runtime/Scripting/ScriptingAttributeCache.h"

#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "platform/managed/Corlib.h"

using namespace Scripting;

namespace
{
ScriptingAttributeCache* g_AttributeCache = nullptr;

void ClearAttributeCache()
{
    if (g_AttributeCache != nullptr)
        g_AttributeCache->Clear();
}

// Calls the helper with the class's type object; null when the helper is missing or raised (the
// invocation logs the exception).
ObjectPtr AskHelper(CoreScriptingClassIndex method, ClassPtr klass, bool* raised)
{
    *raised = false;
    ScriptingInvocation invocation(GetCoreScriptingClasses().GetMethod(method));
    if (invocation.method == nullptr || klass == nullptr)
        return nullptr;
    invocation.arguments.AddObject(klass->GetTypeObject());
    ObjectPtr exception = nullptr;
    ObjectPtr result = invocation.Invoke(&exception);
    *raised = exception != nullptr;
    return result;
}
} // namespace

ScriptingAttributeCache::ScriptingAttributeCache() = default;
ScriptingAttributeCache::~ScriptingAttributeCache() = default;

void ScriptingAttributeCache::GetRequiredComponents(ClassPtr klass, std::vector<ClassPtr>& out)
{
    out.clear();
    auto it = m_RequiredComponents.find(klass);
    if (it == m_RequiredComponents.end())
    {
        bool raised = false;
        ArrayPtr types = static_cast<ArrayPtr>(AskHelper(kCore_AttributeHelperEngine_GetRequiredComponents, klass, &raised));
        std::vector<ClassPtr> list;
        uint32_t n = GetScriptingArrayLength(types);
        for (uint32_t i = 0; i < n; ++i)
        {
            ObjectPtr type = *static_cast<ObjectPtr*>(ScriptingArrayElementPtr(types, static_cast<int32_t>(i), sizeof(void*)));
            if (ClassPtr c = Managed::ClassFromTypeObject(type))
                list.push_back(c);
        }
        it = m_RequiredComponents.emplace(klass, std::move(list)).first;
    }
    out.insert(out.end(), it->second.begin(), it->second.end());
}

ClassPtr ScriptingAttributeCache::GetParentTypeDisallowingMultipleInclusion(ClassPtr klass)
{
    auto it = m_DisallowMultiple.find(klass);
    if (it != m_DisallowMultiple.end())
        return it->second;
    bool raised = false;
    ObjectPtr type = AskHelper(kCore_AttributeHelperEngine_GetParentTypeDisallowingMultipleInclusion, klass, &raised);
    ClassPtr answer = Managed::ClassFromTypeObject(type);
    m_DisallowMultiple.emplace(klass, answer);
    return answer;
}

int32_t ScriptingAttributeCache::GetDefaultExecutionOrder(ClassPtr klass)
{
    auto it = m_ExecutionOrder.find(klass);
    if (it != m_ExecutionOrder.end())
        return it->second;
    bool raised = false;
    ObjectPtr boxed = AskHelper(kCore_AttributeHelperEngine_GetDefaultExecutionOrderFor, klass, &raised);
    int32_t order = 0;
    if (!raised && boxed != nullptr)
        std::memcpy(&order, Managed::Unbox(boxed), sizeof order);
    m_ExecutionOrder.emplace(klass, order);
    return order;
}

void ScriptingAttributeCache::Clear()
{
    m_RequiredComponents.clear();
    m_DisallowMultiple.clear();
    m_ExecutionOrder.clear();
}

ScriptingAttributeCache* GetScriptingAttributeCache()
{
    return g_AttributeCache;
}

void CreateScriptingAttributeCache()
{
    if (g_AttributeCache != nullptr)
        return;
    g_AttributeCache = VIVOV_NEW(ScriptingAttributeCache, kMemManagedAttributeManager);
    // The answers describe the loaded scripts: they are dropped when scripts are loaded again.
    CallbackArray<>& loaded = GetScriptsLoadedCallbacks();
    if (!loaded.IsRegistered(&ClearAttributeCache))
        loaded.Register(&ClearAttributeCache);
}

void DestroyScriptingAttributeCache()
{
    if (g_AttributeCache == nullptr)
        return;
    GetScriptsLoadedCallbacks().Unregister(&ClearAttributeCache);
    VIVOV_DELETE(g_AttributeCache, kMemManagedAttributeManager);
    g_AttributeCache = nullptr;
}
