#pragma once
// Three attribute-derived answers per script class, asked of the script class
// "AttributeHelperEngine" once per class and kept until the cache is cleared: the components a class
// requires, the class that forbids a second instance on a game object, and the default execution
// order.

#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Scripting/ScriptingRuntime.h"

class ScriptingAttributeCache
{
public:
    ScriptingAttributeCache();
    ~ScriptingAttributeCache();

    // Empties out, then appends the required classes (non-null type objects, in array order).
    void GetRequiredComponents(Scripting::ClassPtr klass, std::vector<Scripting::ClassPtr>& out);
    Scripting::ClassPtr GetParentTypeDisallowingMultipleInclusion(Scripting::ClassPtr klass);
    // 0 when the script raised.
    int32_t GetDefaultExecutionOrder(Scripting::ClassPtr klass);
    // Forgets every answer; they are asked again on demand.
    void Clear();

private:
    std::map<Scripting::ClassPtr, std::vector<Scripting::ClassPtr>> m_RequiredComponents;
    std::map<Scripting::ClassPtr, Scripting::ClassPtr> m_DisallowMultiple;
    std::map<Scripting::ClassPtr, int32_t> m_ExecutionOrder;
};

// Made at engine start-up, destroyed at clean-up; null outside that span.
ScriptingAttributeCache* GetScriptingAttributeCache();
void CreateScriptingAttributeCache();
void DestroyScriptingAttributeCache();
