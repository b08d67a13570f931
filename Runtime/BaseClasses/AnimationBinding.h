#pragma once
// The binding interface through which the animation system reads and writes the values a clip
// animates, and the records it hands to a binding. Classes register bindings with the animation
// module (IAnimation::RegisterBinding) under a custom binding kind.

#include <cstdint>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Utilities/CommonStrings.h"
#include "Runtime/Utilities/CoreString.h"

class Object;
struct TypeRecord;

// How a curve names its target: the CRC-32 of the bound path, the 32-bit attribute (transforms:
// 1 position, 2 rotation, 3 scale, 4 Euler; else what the class's binding gives), the script, the
// persistent type ID of the bound class, a custom type (Euler bindings: the rotation order),
// whether the curve animates object references, and (at run time only) whether the value is an
// integer. GenerateBinding fills the attribute and the two flags.
struct GenericBinding
{
    uint32_t path = 0;
    uint32_t attribute = 0;
    PPtr<Object> script;
    int32_t typeID = -1;
    uint8_t customType = 0;
    bool isPPtrCurve = false;
    uint8_t isIntCurve = 0;

    static const char* GetTypeString() { return "GenericBinding"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(path, "path");
        transfer.Transfer(attribute, "attribute");
        transfer.Transfer(script, "script");
        transfer.Transfer(typeID, "typeID");
        if constexpr (TransferFunction::kIsConvertingRead)
        {
            // Version 1 stored the class as "classID"; its persistent ID is kept, -1 for none.
            if (transfer.IsVersionAtMost(1))
                transfer.TransferBasic(typeID, "classID", kCommonStringBuffer + kCommonString_Type);
        }
        transfer.Transfer(customType, "customType");
        uint8_t pptr = isPPtrCurve ? 1 : 0;
        transfer.Transfer(pptr, "isPPtrCurve");
        isPPtrCurve = pptr != 0;
        transfer.Align();
    }
};

// A curve bound to its target: the value GetPropertyForBinding produced and the target object.
struct BoundCurve
{
    int32_t customBindingValue = 0;
    Object* targetObject = nullptr;
};

// The value type a binding answers: a float, an integer, a boolean or an object reference of a class.
struct AnimationValueType
{
    enum Kind
    {
        kNone,
        kFloat,
        kInt,
        kBool,
        kObject,
    };
    Kind kind = kNone;
    const TypeRecord* objectType = nullptr;
    bool IsNone() const { return kind == kNone; }
};

class IAnimationBinding
{
public:
    virtual ~IAnimationBinding() = default;
    virtual float GetFloatValue(const BoundCurve& bound) const = 0;
    virtual void SetFloatValue(const BoundCurve& bound, float value) const = 0;
    virtual void SetPPtrValue(const BoundCurve& bound, int32_t instanceID) const = 0;
    virtual int32_t GetPPtrValue(const BoundCurve& bound) const = 0;
    virtual bool GenerateBinding(const core::string& attribute, bool pptrCurve, GenericBinding& out) const = 0;
    virtual AnimationValueType GetPropertyForBinding(const GenericBinding& binding, int32_t& value) const = 0;
    // Path conversions: empty in this build.
    virtual core::string SerializedPropertyPathToCurveAttribute(const core::string& path) const { (void)path; return core::string(); }
    virtual core::string CurveAttributeToSerializedPath(const GenericBinding& binding) const { (void)binding; return core::string(); }
};
