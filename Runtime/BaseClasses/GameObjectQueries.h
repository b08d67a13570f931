#pragma once
// Small queries over game objects used by the scripting bindings and by engine modules: finding
// active game objects by tag and the main camera, tag names to values with the script-visible
// errors, component searches up and down the hierarchy, a message to every active game object,
// text descriptions of objects and their hierarchy paths, and the wake-up of objects made in code.

#include <cstdint>

#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

class Object;
class GameObject;
class Transform;
class MessageIdentifier;
struct MessageArgument;
struct TypeRecord;
namespace Vivov
{
class Component;
}
typedef void* ScriptingClassPtr;

// The tag value of "MainCamera".
inline constexpr uint32_t kMainCameraTag = 5;

GameObject* FindFirstActiveWithTag(uint32_t tag);
void FindAllActiveWithTag(uint32_t tag, dynamic_array<GameObject*>& out);
// The first enabled Camera (first camera component of each active "MainCamera" game object, in
// list order), or null.
Vivov::Component* FindMainCamera();

// An error handed back to a script caller.
struct ScriptError
{
    enum Kind
    {
        kNone = 0,
        kArgumentException = 1, // class "ArgumentException" of namespace "System"
        kEngineException = 2,   // the engine's own script error
    };
    Kind kind = kNone;
    core::string message;
};
// -1 with the error set for an empty or undefined name; otherwise the tag value.
int32_t TagFromNameForScript(const char* name, ScriptError* error);
// The same lookups; the messages are logged as errors with the game object's ID (0 without one).
int32_t TagFromNameLogged(const char* name, GameObject* context);

// The game object itself, then each transform parent: the first component in the type's range.
Vivov::Component* FindComponentInParents(GameObject& gameObject, const TypeRecord* type);
// Depth-first, each game object before its children: its matching components when includeInactive
// or it is active in the hierarchy. The walk always descends.
void CollectComponentsInChildren(GameObject& gameObject, bool includeInactive, const TypeRecord* type,
                                 dynamic_array<Vivov::Component*>& out);
void CollectAllComponentsInChildren(GameObject& gameObject, const TypeRecord* type, dynamic_array<Vivov::Component*>& out);
// Other types: the first component in the range. MonoBehaviour: the first script component whose
// script class is `scriptClass` or derives from it; null without a class.
Vivov::Component* FindComponentOfClass(GameObject& gameObject, const TypeRecord* type, ScriptingClassPtr scriptClass);
int CountComponentsInRange(GameObject& gameObject, const TypeRecord* type);

// Every live game object that still exists and is active in the hierarchy when its turn comes.
void SendMessageToAllActiveGameObjects(const MessageIdentifier& message, MessageArgument& argument);
// Reset, ResetWithSmartDefaults and AwakeAfterLoad(0).
void ResetAndAwakeCreatedObject(Object& object);

// "null", or "<name> (<script class full name | VivovEngine.<class>>)".
core::string DescribeObject(Object* object);
// Names from the root down to the object joined by "/"; empty for anything but a game object or
// component.
core::string HierarchyPathOf(Object* object);
// "Scene hierarchy path \"<path>\"", or empty when the path is empty.
core::string SceneHierarchyPathText(Object* object);
Transform* TransformOfObject(Object* object);
