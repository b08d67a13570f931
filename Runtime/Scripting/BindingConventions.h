#pragma once
// What every internal-call body does with its arguments: the self check, lazy string conversion,
// wrappers in and out. A body raises script exceptions only after its own temporaries are released:
// it builds the exception, leaves the scope that holds them, then raises.

#include "Runtime/Scripting/ScriptingRuntime.h"

// One string parameter of a body: converted on first use; a null script string reads as empty.
class ScriptingStringArgument
{
public:
    explicit ScriptingStringArgument(Scripting::StringPtr s) : m_Script(s) {}
    Scripting::StringPtr GetScriptString() const { return m_Script; }
    bool IsNull() const { return m_Script == nullptr; }
    const core::string& ToCoreString()
    {
        if (!m_Converted)
        {
            m_Text = ScriptingStringToCoreString(m_Script);
            m_Converted = true;
        }
        return m_Text;
    }
    const char* c_str() { return ToCoreString().c_str(); }

private:
    Scripting::StringPtr m_Script;
    core::string m_Text{kMemString};
    bool m_Converted = false;
};

// Engine-object self: a null wrapper or a wrapper without native object raises
// "NullReferenceException" with the empty message.
template<class T = Object>
T* GetSelfOrRaise(Scripting::ObjectPtr self)
{
    Object* native = GetCachedPtrFromScriptingWrapper(self);
    if (native == nullptr)
        RaiseNullException();
    return static_cast<T*>(native);
}

// Native-backed self: a null object or null native pointer raises "ArgumentNullException" for
// "_vivov_self".
template<class T>
T* GetNativeSelfOrRaise(Scripting::ObjectPtr self)
{
    void* native = GetNativePtrFromScriptingWrapper(self);
    if (native == nullptr)
        RaiseScriptingException(CreateArgumentNullException("_vivov_self"));
    return static_cast<T*>(native);
}

// Engine object out: the native object's wrapper when it has one; null for null.
Scripting::ObjectPtr ScriptingWrapperForExisting(Object* native);

namespace Scripting
{
// Engine object out: its wrapper, made on demand (of the script class of its native type, or of
// the nearest base that has one) and bound to it; null for null or when no script class exists.
ObjectPtr ScriptingWrapperFor(Object* native);
} // namespace Scripting
