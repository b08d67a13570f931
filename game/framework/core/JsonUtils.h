#pragma once
// JsonUtils: the JSON text of one value through the engine's JSON utility, which writes objects
// only: the value travels as the one field "value" of a wrapper object (JsonWrapper<T>), so the
// text is {"value": ...}. Each T in use is registered once at start-up with RegisterWrapper.

#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"
#include "scripting/engine/Bindings.h"

namespace GameFramework
{
template<class T>
class JsonWrapper : public Managed::ManagedObject
{
public:
    T value{};
};

struct JsonUtils
{
    // Registers JsonWrapper<T> under the given class name (the game's assembly, no namespace).
    template<class T>
    static void RegisterWrapper(Managed::Image* image, const char* className)
    {
        Managed::DefineClass<JsonWrapper<T>>(image, "", className).Serializable().Field("value", &JsonWrapper<T>::value);
    }

    template<class T>
    static Managed::String* ToJson(T value)
    {
        auto* wrapper = Managed::New<JsonWrapper<T>>();
        wrapper->value = value;
        using Fn = Managed::String* (*)(Managed::ManagedObject*, bool);
        return VivovEngine::Bound<"VivovEngine.JsonUtility::ToJsonInternal", Fn>()(wrapper, false);
    }

    // The value of text written by ToJson. Text that does not parse raises the JSON utility's
    // argument error; a missing "value" gives T's default.
    template<class T>
    static T FromJson(Managed::String* json)
    {
        using Fn = Managed::ManagedObject* (*)(Managed::String*, Managed::ManagedObject*, Managed::ManagedObject*);
        const Managed::Class* wrapperClass = Managed::ManagedClassOf<JsonWrapper<T>>::Get();
        Managed::ManagedObject* o =
            VivovEngine::Bound<"VivovEngine.JsonUtility::FromJsonInternal", Fn>()(json, nullptr, wrapperClass->GetTypeObject());
        auto* wrapper = static_cast<JsonWrapper<T>*>(Managed::IsInstanceOf(o, wrapperClass));
        return wrapper != nullptr ? wrapper->value : T{};
    }
};
} // namespace GameFramework
