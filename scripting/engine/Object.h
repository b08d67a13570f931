#pragma once
// VivovEngine.Object: the script-side handle of an engine object. Its one field, m_CachedPtr, points
// at the native object and is cleared by the engine when the object is destroyed; from then on the
// handle compares equal to null under the engine-object equality below, although the script
// reference itself is not null. Equality, inequality and the boolean test make no engine call.

#include <cstdint>

#include "Runtime/Scripting/CoreModuleClasses.h"
#include "platform/managed/Exceptions.h"
#include "platform/managed/Runtime.h"
#include "platform/managed/TypeTraits.h"
#include "scripting/engine/Quaternion.h"

namespace VivovEngine
{
class Object : public EngineObjectWrapper
{
public:
    // 0 without a native object; otherwise the instance ID stored inside the native object.
    int32_t GetInstanceID();
    // Not equal to a non-engine object; equal to null when the native object is gone.
    bool Equals(Managed::ManagedObject* other) override;
    Managed::String* ToString() override;
    Managed::String* name();
    void set_name(Managed::String* value);
    int32_t hideFlags();
    void set_hideFlags(int32_t value);
    void* GetNativePointer() const { return m_CachedPtr; }

    // Both null; or one null and the other without a native object; or the same reference. Two
    // different destroyed handles are not equal to each other, though each equals null.
    static bool CompareEngineObjects(const Object* a, const Object* b);
    static bool op_Equality(const Object* a, const Object* b) { return CompareEngineObjects(a, b); }
    static bool op_Inequality(const Object* a, const Object* b) { return !CompareEngineObjects(a, b); }
    // True exactly when o is a reference whose native object exists.
    static bool op_Implicit(const Object* o) { return !CompareEngineObjects(o, nullptr); }
    // A null reference raises NullReferenceException.
    static bool HasNativeObject(const Object* o);
    // Raises ArgumentException with the message when the reference is null (a destroyed object passes).
    static void RequireArgument(const Object* argument, const char* message);

    // Clones through the engine. A null source raises ArgumentException before any engine call; a
    // clone that is gone after creation raises VivovException.
    static Object* Instantiate(Object* original);
    static Object* Instantiate(Object* original, Object* parent, bool worldPositionStays);
    static Object* Instantiate(Object* original, Vector3 position, Quaternion rotation);
    static Object* Instantiate(Object* original, Vector3 position, Quaternion rotation, Object* parent);
    template<class T>
    static T* Instantiate(T* original);
    template<class T>
    static T* Instantiate(T* original, Object* parent)
    {
        return Instantiate<T>(original, parent, false);
    }
    template<class T>
    static T* Instantiate(T* original, Object* parent, bool worldPositionStays)
    {
        return CastTo<T>(Instantiate(static_cast<Object*>(original), parent, worldPositionStays));
    }
    template<class T>
    static T* Instantiate(T* original, Vector3 position, Quaternion rotation)
    {
        return CastTo<T>(Instantiate(static_cast<Object*>(original), position, rotation));
    }
    template<class T>
    static T* Instantiate(T* original, Vector3 position, Quaternion rotation, Object* parent)
    {
        return CastTo<T>(Instantiate(static_cast<Object*>(original), position, rotation, parent));
    }

    static void Destroy(Object* obj, float delay);
    static void Destroy(Object* obj) { Destroy(obj, 0.0f); }
    static void DestroyImmediate(Object* obj, bool allowDestroyingAssets);
    static void DestroyImmediate(Object* obj) { DestroyImmediate(obj, false); }
    static void DontDestroyOnLoad(Object* target);

    // type is a "System.Type" object.
    static Managed::ArrayOf<Object*> FindObjectsOfType(Managed::ManagedObject* type);
    // The first match or null; a null array from the engine raises NullReferenceException.
    static Object* FindObjectOfType(Managed::ManagedObject* type);
    template<class T>
    static Managed::ArrayOf<T*> FindObjectsOfType()
    {
        return ConvertObjects<T>(FindObjectsOfType(Managed::ManagedClassOf<T>::Get()->GetTypeObject()));
    }
    template<class T>
    static T* FindObjectOfType()
    {
        return CastTo<T>(FindObjectOfType(Managed::ManagedClassOf<T>::Get()->GetTypeObject()));
    }
    // Element by element in index order: null stays null, an element that is not a T raises
    // InvalidCastException; a null array gives null.
    template<class T>
    static Managed::ArrayOf<T*> ConvertObjects(Managed::ArrayOf<Object*> objects);

    static Object* FindObjectFromInstanceID(int32_t instanceID);
    static bool DoesObjectWithInstanceIDExist(int32_t instanceID);

    // The byte offset of the instance ID inside a native object; -1 until first needed.
    static int32_t s_InstanceIdOffset;

private:
    template<class T>
    static T* CastTo(Managed::ManagedObject* o)
    {
        return static_cast<T*>(Managed::CastTo(o, Managed::ManagedClassOf<T>::Get()));
    }
    static Object* Internal_CloneSingle(Object* original);
    // Raises VivovException when the clone is gone.
    static Object* CheckClone(Object* clone);
};

template<class T>
T* Object::Instantiate(T* original)
{
    RequireArgument(original, "The object to clone is null.");
    Object* clone = Internal_CloneSingle(original);
    return static_cast<T*>(CheckClone(CastTo<T>(clone)));
}

template<class T>
Managed::ArrayOf<T*> Object::ConvertObjects(Managed::ArrayOf<Object*> objects)
{
    if (objects == nullptr)
        return nullptr;
    int32_t n = objects->GetLength();
    auto result = Managed::ArrayOf<T*>::New(n);
    for (int32_t i = 0; i < n; ++i)
        result->GetUnchecked(i) = CastTo<T>(objects->GetUnchecked(i));
    return result;
}

} // namespace VivovEngine
