#pragma once
// VivovEngine.Resources: assets loaded by path from the player's resource folders, objects found by
// type, unloading; VivovEngine.ResourceRequest: the asynchronous form of a load, whose asset is
// the synchronous load of the path and type it keeps; VivovEngine.ScriptableObject: the base of
// script-defined data assets that live without a game object.

#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/Object.h"
#include "scripting/engine/SceneManagement.h"

namespace VivovEngine
{
class ResourceRequest : public AsyncOperation
{
public:
    using Super = AsyncOperation;

    Managed::String* m_Path = nullptr;
    Managed::ManagedObject* m_Type = nullptr;

    // Load (path, type) of what the request was made with.
    Object* asset();
};

class ScriptableObject : public Object
{
public:
    using Super = Object;

    // The script constructor (run by every derived class's): the engine makes the native object
    // for this script object when it has none yet.
    void Construct();
    // type is a "System.Type" object; what the engine cannot create it reports itself.
    static ScriptableObject* CreateInstance(Managed::ManagedObject* type);
    // An instance of another class than T raises InvalidCastException.
    template<class T>
    static T* CreateInstance()
    {
        const Managed::Class* k = Managed::ManagedClassOf<T>::Get();
        return static_cast<T*>(Managed::CastTo(CreateInstance(k->GetTypeObject()), k));
    }
};

class Resources
{
public:
    // A path without an asset of the type gives null.
    static Object* Load(Managed::String* path) { return Load(path, TypeObjectOf<Object>()); }
    static Object* Load(Managed::String* path, Managed::ManagedObject* systemTypeInstance);
    // An asset of another class than T raises InvalidCastException.
    template<class T>
    static T* Load(Managed::String* path)
    {
        return CastTo<T>(Load(path, TypeObjectOf<T>()));
    }

    static ResourceRequest* LoadAsync(Managed::String* path) { return LoadAsync(path, TypeObjectOf<Object>()); }
    static ResourceRequest* LoadAsync(Managed::String* path, Managed::ManagedObject* type);
    template<class T>
    static ResourceRequest* LoadAsync(Managed::String* path)
    {
        return LoadAsync(path, TypeObjectOf<T>());
    }

    // Every asset at the path or in the folder of that name (an empty array when there is none).
    static Managed::ArrayOf<Object*> LoadAll(Managed::String* path) { return LoadAll(path, TypeObjectOf<Object>()); }
    static Managed::ArrayOf<Object*> LoadAll(Managed::String* path, Managed::ManagedObject* systemTypeInstance);
    template<class T>
    static Managed::ArrayOf<T*> LoadAll(Managed::String* path)
    {
        return ConvertObjects<T>(LoadAll(path, TypeObjectOf<T>()));
    }

    static Managed::ArrayOf<Object*> FindObjectsOfTypeAll(Managed::ManagedObject* type);
    template<class T>
    static Managed::ArrayOf<T*> FindObjectsOfTypeAll()
    {
        return ConvertObjects<T>(FindObjectsOfTypeAll(TypeObjectOf<T>()));
    }

    static Object* GetBuiltinResource(Managed::ManagedObject* type, Managed::String* path);
    template<class T>
    static T* GetBuiltinResource(Managed::String* path)
    {
        return CastTo<T>(GetBuiltinResource(TypeObjectOf<T>(), path));
    }

    static void UnloadAsset(Object* assetToUnload);
    static AsyncOperation* UnloadUnusedAssets();

    // Element by element: null stays null, an element that is not a T raises InvalidCastException.
    template<class T>
    static Managed::ArrayOf<T*> ConvertObjects(Managed::ArrayOf<Object*> objects)
    {
        return Object::ConvertObjects<T>(objects);
    }

private:
    template<class T>
    static Managed::ManagedObject* TypeObjectOf()
    {
        return Managed::ManagedClassOf<T>::Get()->GetTypeObject();
    }
    template<class T>
    static T* CastTo(Managed::ManagedObject* o)
    {
        return static_cast<T*>(Managed::CastTo(o, Managed::ManagedClassOf<T>::Get()));
    }
};

void RegisterResourceClasses(Managed::Image* image);

} // namespace VivovEngine
