#pragma once
// Adding components to game objects under the component rules (requirements first, conflicts,
// one instance per type unless allowed, no abstract types, valid script classes), creating game
// objects with components named by class, and the built-in primitive shapes.

#include <cstdint>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

// An opaque script class of the script runtime.
typedef void* ScriptingClassPtr;

// The component-requirement tables of the data layer: which types a type requires (in order),
// which it conflicts with, and which may appear several times per game object.
class IComponentRequirements
{
public:
    virtual ~IComponentRequirements() = default;
    virtual void GetRequiredTypes(const TypeRecord* type, dynamic_array<const TypeRecord*>& out) = 0;
    virtual void GetConflictingTypes(const TypeRecord* type, dynamic_array<const TypeRecord*>& out) = 0;
    virtual bool AllowsMultipleInstances(const TypeRecord* type) = 0;
};
// Null restores the built-in table: every component other than a transform requires a Transform,
// nothing conflicts, and only script components (MonoBehaviour) may appear several times.
void SetComponentRequirements(IComponentRequirements* requirements);
IComponentRequirements& GetComponentRequirements();

// What adding script components needs of the script runtime. Without it no script class is known.
class IScriptComponentServices
{
public:
    virtual ~IScriptComponentServices() = default;
    // The script asset of a script class, or null.
    virtual Object* GetScriptAsset(ScriptingClassPtr scriptClass) = 0;
    // 0 valid, -1 no class yet, -3 file name mismatch, -4 abstract, -5 interface, -6 generic, else not a behaviour.
    virtual int GetScriptValidity(Object* scriptAsset) = 0;
    virtual const char* GetScriptName(Object* scriptAsset) = 0;
    // The class in the hierarchy of scriptClass that forbids a second instance, or null.
    virtual ScriptingClassPtr GetDisallowMultipleClass(ScriptingClassPtr scriptClass) = 0;
    virtual void GetRequiredClasses(ScriptingClassPtr scriptClass, dynamic_array<ScriptingClassPtr>& out) = 0;
    virtual ScriptingClassPtr FindLoadedScriptClass(const char* name) = 0;
    virtual const char* GetClassNamespace(ScriptingClassPtr scriptClass) = 0;
    virtual const char* GetClassName(ScriptingClassPtr scriptClass) = 0;
    virtual bool IsSubclassOf(ScriptingClassPtr derived, ScriptingClassPtr base) = 0;
    // The script class that mirrors a native type.
    virtual ScriptingClassPtr GetMirrorClass(const TypeRecord* nativeType) = 0;
    // The script class of an existing script component.
    virtual ScriptingClassPtr GetScriptClassOfComponent(Vivov::Component* component) = 0;
    // Attaches the script (through the asset when given, else the class) to a new script component.
    virtual void AttachScript(Vivov::Component* component, Object* scriptAsset, ScriptingClassPtr scriptClass) = 0;
};
void SetScriptComponentServices(IScriptComponentServices* services);
IScriptComponentServices* GetScriptComponentServices();

// What the primitive shapes need of resources, meshes and renderers. Null entries skip the step.
struct PrimitiveHooks
{
    // A built-in resource by type and name, or null (the resource manager logs the miss itself).
    Object* (*getBuiltinResource)(const TypeRecord* type, const char* name) = nullptr;
    void (*setSharedMesh)(Vivov::Component* meshFilter, Object* mesh) = nullptr;
    void (*setMaterial)(Vivov::Component* renderer, Object* material, int index) = nullptr;
    Object* (*getDefaultMaterial)() = nullptr;
};
void SetPrimitiveHooks(const PrimitiveHooks& hooks);

struct AddComponentItem
{
    const TypeRecord* type;
    ScriptingClassPtr scriptClass;
};

Vivov::Component* AddComponent(GameObject& gameObject, const TypeRecord* type, ScriptingClassPtr scriptClass, core::string* error);
Vivov::Component* AddComponent(GameObject& gameObject, const char* className, core::string* error);
bool PlanComponentAddition(GameObject& gameObject, const TypeRecord* type, ScriptingClassPtr scriptClass,
                           dynamic_array<AddComponentItem>& addList, dynamic_array<AddComponentItem>& pendingList, core::string* error);
Vivov::Component* CreateAndAttachComponent(GameObject& gameObject, const TypeRecord* type, ScriptingClassPtr scriptClass,
                                           Object* scriptAsset, core::string* error);
Vivov::Component* ProduceComponent(const TypeRecord* type, core::string* error);
// Produce, append, Reset, ResetWithSmartDefaults and AwakeAfterLoad(4); no rules, no notification.
Vivov::Component* AttachComponentWithoutChecks(GameObject& gameObject, const TypeRecord* type);

// Class names end with a null pointer.
void AddComponentsByName(GameObject& gameObject, const char* const* classNames);
GameObject* CreateNamedGameObject(const char* name, const char* const* classNames);
GameObject* CreateNamedGameObjectWithFlags(const char* name, bool activate, uint32_t hideFlags, const char* const* classNames);

enum PrimitiveType
{
    kPrimitiveSphere = 0,
    kPrimitiveCapsule = 1,
    kPrimitiveCylinder = 2,
    kPrimitiveCube = 3,
    kPrimitivePlane = 4,
    kPrimitiveQuad = 5,
};
GameObject* CreatePrimitive(int kind);
