#include "Runtime/Misc/ComponentRequirements.h"

#include <algorithm>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Scripting/StaticModules.h"
#include "Runtime/Utilities/StaticInit.h"

namespace
{
ComponentRequirements* g_Tables = nullptr;

const TypeRecord* Registered(const char* name)
{
    const TypeRecord* type = FindTypeByName(name, 0);
    return type != nullptr && type->typeIndex != kTypeIndexUnassigned ? type : nullptr;
}

struct NamePair
{
    const char* first;
    const char* second;
};

const NamePair kConflicts[] = {
    {"MeshFilter", "TextMesh"},         {"TextMesh", "MeshFilter"},
    {"MeshFilter", "SpriteRenderer"},   {"MeshRenderer", "SpriteRenderer"},
    {"SpriteRenderer", "MeshFilter"},   {"SpriteRenderer", "MeshRenderer"},
    {"Rigidbody", "Rigidbody2D"},       {"Rigidbody", "Collider2D"},       {"Rigidbody", "Joint2D"},
    {"Collider", "Rigidbody2D"},        {"Collider", "Collider2D"},        {"Collider", "Joint2D"},
    {"Joint", "Rigidbody2D"},           {"Joint", "Collider2D"},           {"Joint", "Joint2D"},
    {"Rigidbody2D", "Rigidbody"},       {"Rigidbody2D", "Collider"},       {"Rigidbody2D", "Joint"},
    {"Collider2D", "Rigidbody"},        {"Collider2D", "Collider"},        {"Collider2D", "Joint"},
    {"Joint2D", "Rigidbody"},           {"Joint2D", "Collider"},           {"Joint2D", "Joint"},
    {"Effector2D", "Rigidbody"},        {"Effector2D", "Collider"},        {"Effector2D", "Effector2D"},
};

const char* const kMultipleInstances[] = {
    "MonoBehaviour",    "AudioSource",      "VideoPlayer",       "Skybox",          "BoxCollider",
    "MeshCollider",     "CircleCollider2D", "BoxCollider2D",     "EdgeCollider2D",  "PolygonCollider2D",
    "CapsuleCollider2D", "DistanceJoint2D", "HingeJoint2D",      "TargetJoint2D",   "WheelJoint2D",
};

void StaticInitialize(void*)
{
    if (g_Tables == nullptr)
        g_Tables = new ComponentRequirements();
    SetComponentRequirements(g_Tables);
}

void StaticCleanup(void*)
{
    SetComponentRequirements(nullptr);
    delete g_Tables;
    g_Tables = nullptr;
}
} // namespace

void ComponentRequirements::InsertSorted(TypeSet& set, const TypeRecord* value)
{
    auto at = std::lower_bound(set.begin(), set.end(), value);
    if (at == set.end() || *at != value)
        set.insert(at, value);
}

void ComponentRequirements::InsertForFamily(std::map<const TypeRecord*, TypeSet>& table, const TypeRecord* type,
                                            const TypeRecord* value)
{
    TypeRegistry& registry = GetTypeRegistry();
    for (uint32_t i = 0; i < registry.GetTypeCount(); ++i)
    {
        const TypeRecord* candidate = registry.GetTypeByIndex(i);
        if (candidate != nullptr && candidate->IsDerivedFrom(type))
            InsertSorted(table[candidate], value);
    }
}

void ComponentRequirements::AddRequirement(void* self, const TypeRecord* component, const TypeRecord* required)
{
    InsertForFamily(static_cast<ComponentRequirements*>(self)->m_Required, component, required);
}

void ComponentRequirements::Clear()
{
    m_Required.clear();
    m_Conflicts.clear();
    m_Multiple.clear();
    m_Built = false;
}

void ComponentRequirements::Build()
{
    if (m_Built)
        return;
    m_Built = true;
    m_Required.clear();
    m_Conflicts.clear();
    m_Multiple.clear();
    // The core's pairs, then each registered module's, as the module records give them.
    ForEachComponentRequirement(&AddRequirement, this);
    for (const NamePair& pair : kConflicts)
    {
        const TypeRecord* a = Registered(pair.first);
        const TypeRecord* b = Registered(pair.second);
        if (a != nullptr && b != nullptr)
            InsertForFamily(m_Conflicts, a, b);
    }
    for (const char* name : kMultipleInstances)
        if (const TypeRecord* type = FindTypeByName(name, 0))
            InsertSorted(m_Multiple, type);
}

const ComponentRequirements::TypeSet& ComponentRequirements::GetRequiredComponentClasses(const TypeRecord* type)
{
    Build();
    return m_Required[type];
}

const ComponentRequirements::TypeSet& ComponentRequirements::GetConflictingComponentClasses(const TypeRecord* type)
{
    Build();
    return m_Conflicts[type];
}

bool ComponentRequirements::AllowsMultipleComponentInstances(const TypeRecord* type)
{
    Build();
    return std::binary_search(m_Multiple.begin(), m_Multiple.end(), type);
}

void ComponentRequirements::GetRequiredTypes(const TypeRecord* type, dynamic_array<const TypeRecord*>& out)
{
    for (const TypeRecord* t : GetRequiredComponentClasses(type))
        out.push_back(t);
}

void ComponentRequirements::GetConflictingTypes(const TypeRecord* type, dynamic_array<const TypeRecord*>& out)
{
    for (const TypeRecord* t : GetConflictingComponentClasses(type))
        out.push_back(t);
}

ComponentRequirements& GetComponentRequirementTables()
{
    if (g_Tables == nullptr)
        StaticInitialize(nullptr);
    return *g_Tables;
}

void RegisterComponentRequirementsStaticInit()
{
    static StaticInitRecord record;
    StaticInitCallbacks::Add(&record, &StaticInitialize, &StaticCleanup, 0, nullptr);
}
