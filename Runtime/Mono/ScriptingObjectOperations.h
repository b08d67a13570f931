#pragma once
// Whole operations the object-level script calls hand to the engine: destroying objects from
// script code, finding all objects of a script type, getting a component by type name, and the
// script class of a native type.

#include <cstdint>

#include "Runtime/Scripting/ScriptingRuntime.h"

class GameObject;
struct TypeRecord;

namespace Scripting
{
// Refused in edit mode; a delay of 0 or less disables behaviours at once (a game object's and its
// direct children's); the destruction itself always runs in a later delayed-call pass.
void DestroyObjectFromScripting(int32_t instanceID, float delay);
void DestroyObjectFromScriptingImmediate(Object* object, bool allowDestroyingAssets);
// Only individual assets (not game objects, components or asset bundles) are unloaded; a
// scriptable object gets its release hook ("OnDisable") first.
void UnloadAssetFromScripting(Object* object);
// A new scriptable-object host for the class, with its managed instance; null when none was made.
ObjectPtr CreateScriptableObjectWithType(ObjectPtr type, bool reset);
} // namespace Scripting

// The check run by a scriptable object's constructor: an instance made with `new` gets a host
// of its own (with a warning).
void CreateScriptableObject(Scripting::ObjectPtr instance);

// mode 1: live scene objects only (FindObjectsOfType); mode 2: everything (FindObjectsOfTypeAll).
Scripting::ArrayPtr FindObjectsOfTypeScripting(Scripting::ObjectPtr type, int32_t mode);
Scripting::ObjectPtr GetComponentByName(GameObject& gameObject, const char* name);
Scripting::ClassPtr GetScriptingClassForNativeType(const TypeRecord* type);

// Adds a component of a System.Type to a game object: a script class derived from MonoBehaviour
// (its script asset is made when missing) or an engine component class. Refusals are logged.
Scripting::ObjectPtr MonoAddComponentWithType(GameObject& gameObject, Scripting::ObjectPtr systemType);

// Whether a resource path lies in a folder (case-insensitive for A-Z; a "/" of the entry matches any
// folder character; trailing slashes ignored; an empty folder holds everything).
bool ResourcePathInFolder(const core::string& entryPath, const core::string& folder);
