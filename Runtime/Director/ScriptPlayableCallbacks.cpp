#include "Runtime/Director/ScriptPlayableCallbacks.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Utilities/Word.h"

const char* const kScriptPlayableCallbackNames[kScriptCallbackCount] = {
    "PrepareData",      "PrepareFrame",    "ProcessFrame",    "OnPlayableDestroy", "OnPlayableCreate",
    "OnBehaviourDelay", "OnBehaviourPlay", "OnBehaviourPause", "OnGraphStart",     "OnGraphStop",
};

namespace
{
constexpr size_t kMaxTables = (32767 - 3) / 4;

bool IsGenericClass(Scripting::ClassPtr klass)
{
    return klass->IsGenericInstance() || klass->IsGenericDefinition();
}

Scripting::MethodPtr FindOwnMethod(Scripting::ClassPtr klass, const char* name)
{
    for (const Managed::Method* method : klass->GetMethods())
    {
        if (method->GetName() == name)
            return method;
    }
    return nullptr;
}
} // namespace

int16_t ScriptPlayableCallbacks::LookupKey(Scripting::ClassPtr klass)
{
    if (klass == nullptr)
        return 0;
    auto found = m_Keys.find(klass);
    if (found != m_Keys.end())
        return found->second;

    // Methods of the behaviour base class and of its bases are never callbacks.
    Scripting::ClassPtr behaviour = GetCoreScriptingClasses().GetClass(kCore_PlayableBehaviour);
    Scripting::ClassPtr stop = klass;
    while (stop != nullptr && stop != behaviour)
        stop = stop->GetParent();

    Scripting::ClassPtr start = klass;
    while (start != stop && IsGenericClass(start) && start->GetParent() != nullptr)
        start = start->GetParent();
    found = m_Keys.find(start);
    if (found != m_Keys.end())
        return found->second;

    ScriptPlayableCallbackTable table;
    bool any = false;
    for (int slot = 0; slot < kScriptCallbackCount; ++slot)
    {
        for (Scripting::ClassPtr c = start; c != nullptr && c != stop; c = c->GetParent())
        {
            if (Scripting::MethodPtr method = FindOwnMethod(c, kScriptPlayableCallbackNames[slot]))
            {
                table.methods[slot] = method;
                any = true;
                break;
            }
        }
    }
    // The key is 16 bits wide: past 8191 tables a new one could not be named, so such a class is
    // treated as one without callbacks instead of receiving another class's table.
    if (any && m_Tables.size() >= kMaxTables)
    {
        ErrorString(FormatString("Too many playable script classes (%d); '%s' receives no callbacks.", int(kMaxTables),
                                 start->GetFullName().c_str())
                        .c_str());
        any = false;
    }
    if (!any)
    {
        m_Keys[start] = -1;
        return -1;
    }
    m_Tables.push_back(table);
    const int16_t key = static_cast<int16_t>(m_Generation + 4 * static_cast<int32_t>(m_Tables.size()));
    m_Keys[start] = key;
    return key;
}

const ScriptPlayableCallbackTable& ScriptPlayableCallbacks::GetTable(int16_t key) const
{
    static const ScriptPlayableCallbackTable s_Empty;
    if (key <= 0 || (key % 4) != m_Generation)
        return s_Empty;
    const size_t index = static_cast<size_t>(key / 4 - 1);
    return index < m_Tables.size() ? m_Tables[index] : s_Empty;
}

void ScriptPlayableCallbacks::ResetTables()
{
    m_Keys.clear();
    m_Tables.clear();
    m_Generation = (m_Generation + 1) % 4;
}
