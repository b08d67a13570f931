#include "Runtime/Misc/BuiltinResourceScripting.h"

#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/BindingConventions.h"

Scripting::ObjectPtr GetBuiltinResourceForScripting(Scripting::ClassPtr klass, const core::string& path, bool& invalidPath)
{
    invalidPath = path.empty();
    if (invalidPath)
        return nullptr;
    const TypeRecord* type = FindNativeTypeForScriptClass(klass);
    Object* object = GetBuiltinResourceManager().GetResource(type, path.c_str());
    if (object == nullptr || klass == nullptr)
        return nullptr;
    Scripting::ObjectPtr wrapper = Scripting::ScriptingWrapperFor(object);
    if (wrapper == nullptr || !wrapper->GetClass()->IsSubclassOf(klass, false))
        return nullptr;
    return wrapper;
}
