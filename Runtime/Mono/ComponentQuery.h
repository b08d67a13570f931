#pragma once
// The one component query behind the script calls that look components up by a System.Type: one
// or all, on a game object alone or also on its children or parents, into a new array or into a
// script list. The type may be a native component class, a script class or an interface.

#include <cstdint>
#include <vector>

#include "Runtime/Scripting/ScriptingRuntime.h"

class GameObject;
class Object;
struct TypeRecord;

struct ComponentQuery
{
    GameObject* gameObject = nullptr;
    Scripting::ObjectPtr type = nullptr;
    Scripting::ObjectPtr resultList = nullptr; // a script List`1, or null for a new array
    uint8_t recursive = 0;
    uint8_t single = 0;
    uint8_t includeInactive = 0;
    int32_t reverse = 0; // 1 upwards
    uint8_t arrayOfRequestedType = 0;
};

enum ComponentQueryKind : int32_t
{
    kComponentQueryNative = 0,
    kComponentQueryScriptClass = 1,
    kComponentQueryInterface = 2,
};

ComponentQueryKind ClassifyComponentQueryType(Scripting::ClassPtr klass, const TypeRecord** nativeType);
// The first match's wrapper (single), null (none, or a list was filled) or a new array; an
// exception is left in the slot, never raised.
Scripting::ObjectPtr QueryComponentsByType(const ComponentQuery& query, Scripting::ObjectPtr* exception);
Scripting::ObjectPtr QueryComponentsByTypeOrRaise(const ComponentQuery& query);
Scripting::ObjectPtr GetComponentByTypeFastPath(GameObject& gameObject, Scripting::ObjectPtr type);
void FillScriptListWithComponents(Scripting::ObjectPtr list, Scripting::ClassPtr elementClass, const std::vector<Object*>& found);
