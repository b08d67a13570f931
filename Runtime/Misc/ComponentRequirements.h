#pragma once
// The component requirement tables: which classes a component needs on its game object, which it
// cannot share a game object with, and which may appear more than once. Built at the first question
// from the requirement pairs of the core and of every registered module, and fixed conflict and
// multiple-instance lists. Classes absent from this build never enter a table.

#include <map>
#include <vector>

#include "Runtime/BaseClasses/AddComponent.h"

struct TypeRecord;

class ComponentRequirements : public IComponentRequirements
{
public:
    typedef std::vector<const TypeRecord*> TypeSet;

    const TypeSet& GetRequiredComponentClasses(const TypeRecord* type);
    const TypeSet& GetConflictingComponentClasses(const TypeRecord* type);
    bool AllowsMultipleComponentInstances(const TypeRecord* type);
    bool IsBuilt() const { return m_Built; }
    void Clear();

    void GetRequiredTypes(const TypeRecord* type, dynamic_array<const TypeRecord*>& out) override;
    void GetConflictingTypes(const TypeRecord* type, dynamic_array<const TypeRecord*>& out) override;
    bool AllowsMultipleInstances(const TypeRecord* type) override { return AllowsMultipleComponentInstances(type); }

private:
    void Build();
    // Inserts `value` into the set of `type` and of every class derived from it.
    static void InsertForFamily(std::map<const TypeRecord*, TypeSet>& table, const TypeRecord* type, const TypeRecord* value);
    static void InsertSorted(TypeSet& set, const TypeRecord* value);
    static void AddRequirement(void* self, const TypeRecord* component, const TypeRecord* required);

    std::map<const TypeRecord*, TypeSet> m_Required;
    std::map<const TypeRecord*, TypeSet> m_Conflicts;
    TypeSet m_Multiple;
    bool m_Built = false;
};

// The process-wide tables (created by their start-up record; installed as the core's component rules).
ComponentRequirements& GetComponentRequirementTables();
void RegisterComponentRequirementsStaticInit();
