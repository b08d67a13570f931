#include "game/serializer/engine/EngineRecords.h"

#include <cmath>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>

#include "Modules/Physics2D/AreaEffector2D.h"
#include "Modules/Physics2D/Joint2D.h"
#include "Modules/Physics2D/PlatformEffector2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Modules/Physics2D/SurfaceEffector2D.h"
#include "game/serializer/objects/DeserializationContext.h"
#include "game/serializer/objects/ObjectReferences.h"
#include "game/serializer/objects/SaveTypeRegistry.h"
#include "game/serializer/objects/SerializationContext.h"

// vivov: own unit

namespace
{
template <class T>
T& ExactJoint(Object* target, const char* what)
{
    if (target == nullptr || target->GetType() != TypeOf<T>())
        throw std::logic_error(std::string(what) + ": the target is not of the serializer's type");
    return *static_cast<T*>(target);
}

template <class T>
T& DerivedJoint(Object* target, const char* what)
{
    if (target == nullptr || !target->IsDerivedFrom(TypeOf<T>()))
        throw std::logic_error(std::string(what) + ": the target is not of the serializer's type");
    return *static_cast<T*>(target);
}

void WriteBody(SerializationContext& context, int32_t tag, Joint2D& joint)
{
    context.WriteObjectReference(tag, joint.GetConnectedBody());
}

int32_t ReadBody(DeserializationContext& context)
{
    Rigidbody2D* body = ReadObjectReference<Rigidbody2D>(context);
    return body != nullptr ? body->GetInstanceID() : 0;
}

bool IsPositiveInfinity(float value)
{
    return std::isinf(value) && value > 0.0f;
}
} // namespace

// ---- joints ----------------------------------------------------------------------------------

void AnchoredJoint2DSerializer::Write(Object* target, SerializationContext& context)
{
    AnchoredJoint2D& j = DerivedJoint<AnchoredJoint2D>(target, "AnchoredJoint2DSerializer");
    TaggedBinaryWriter& w = context.GetWriter();
    w.WriteVector2(1, j.GetAnchor());
    w.WriteVector2(2, j.GetConnectedAnchor());
    w.WriteBool(3, j.GetAutoConfigureConnectedAnchor());
    w.WriteFloat(4, j.GetBreakForce());
    w.WriteFloat(5, j.GetBreakTorque());
    WriteBody(context, 6, j);
    w.WriteBool(7, j.GetEnableCollision());
    w.WriteBool(8, j.GetEnabled());
}

void AnchoredJoint2DSerializer::Read(Object* target, DeserializationContext& context, int32_t end)
{
    AnchoredJoint2D& j = DerivedJoint<AnchoredJoint2D>(target, "AnchoredJoint2DSerializer");
    TaggedBinaryReader& r = context.GetReader();
    while (r.HasMore(end))
    {
        switch (r.ReadInt32())
        {
            case 1: j.SetAnchor(r.ReadVector2Field()); break;
            case 2: j.SetConnectedAnchor(r.ReadVector2Field()); break;
            case 3: j.SetAutoConfigureConnectedAnchor(r.ReadBoolField()); break;
            case 4: j.SetBreakForce(r.ReadFloatField()); break;
            case 5: j.SetBreakTorque(r.ReadFloatField()); break;
            case 6: j.SetConnectedBody(ReadBody(context)); break;
            case 7: j.SetEnableCollision(r.ReadBoolField()); break;
            case 8: j.SetEnabled(r.ReadBoolField()); break;
            default: r.SkipField(); break;
        }
    }
}

void DistanceJoint2DSerializer::Write(Object* target, SerializationContext& context)
{
    DistanceJoint2D& j = ExactJoint<DistanceJoint2D>(target, "DistanceJoint2DSerializer");
    TaggedBinaryWriter& w = context.GetWriter();
    w.WriteBool(1, j.GetEnableCollision());
    WriteBody(context, 2, j);
    w.WriteBool(3, j.GetAutoConfigureConnectedAnchor());
    w.WriteVector2(4, j.GetAnchor());
    w.WriteVector2(5, j.GetConnectedAnchor());
    w.WriteBool(6, j.GetAutoConfigureDistance());
    w.WriteFloat(7, j.GetDistance());
    w.WriteBool(8, j.GetMaxDistanceOnly());
    w.WriteFloat(9, j.GetBreakForce());
    w.WriteBool(10, j.GetEnabled());
}

void DistanceJoint2DSerializer::Read(Object* target, DeserializationContext& context, int32_t end)
{
    DistanceJoint2D& j = ExactJoint<DistanceJoint2D>(target, "DistanceJoint2DSerializer");
    TaggedBinaryReader& r = context.GetReader();
    while (r.HasMore(end))
    {
        switch (r.ReadInt32())
        {
            case 1: j.SetEnableCollision(r.ReadBoolField()); break;
            case 2: j.SetConnectedBody(ReadBody(context)); break;
            case 3: j.SetAutoConfigureConnectedAnchor(r.ReadBoolField()); break;
            case 4: j.SetAnchor(r.ReadVector2Field()); break;
            case 5: j.SetConnectedAnchor(r.ReadVector2Field()); break;
            case 6: j.SetAutoConfigureDistance(r.ReadBoolField()); break;
            case 7: j.SetDistance(r.ReadFloatField()); break;
            case 8: j.SetMaxDistanceOnly(r.ReadBoolField()); break;
            case 9: j.SetBreakForce(r.ReadFloatField()); break;
            case 10: j.SetEnabled(r.ReadBoolField()); break;
            default: r.SkipField(); break;
        }
    }
}

void HingeJoint2DSerializer::Write(Object* target, SerializationContext& context)
{
    HingeJoint2D& j = ExactJoint<HingeJoint2D>(target, "HingeJoint2DSerializer");
    TaggedBinaryWriter& w = context.GetWriter();
    w.WriteFloat(1, j.GetMotor().m_MotorSpeed);
    w.WriteFloat(2, j.GetMotor().m_MaximumMotorForce);
    w.WriteBool(3, j.GetUseMotor());
    w.WriteFloat(4, j.GetLimits().m_LowerAngle);
    w.WriteFloat(5, j.GetLimits().m_UpperAngle);
    w.WriteBool(6, j.GetUseLimits());
    w.WriteVector2(7, j.GetAnchor());
    w.WriteVector2(8, j.GetConnectedAnchor());
    w.WriteBool(9, j.GetAutoConfigureConnectedAnchor());
    w.WriteFloat(10, j.GetBreakForce());
    w.WriteFloat(11, j.GetBreakTorque());
    WriteBody(context, 12, j);
    w.WriteBool(13, j.GetEnableCollision());
    w.WriteBool(14, j.GetEnabled());
}

void HingeJoint2DSerializer::Read(Object* target, DeserializationContext& context, int32_t end)
{
    HingeJoint2D& j = ExactJoint<HingeJoint2D>(target, "HingeJoint2DSerializer");
    TaggedBinaryReader& r = context.GetReader();
    // Motor and limits are gathered over the record (absent parts count as zero) and applied after
    // every field, as one value each.
    JointMotor2D motor{0.0f, 0.0f};
    JointAngleLimits2D limits{0.0f, 0.0f};
    bool useMotor = false;
    bool useLimits = false;
    while (r.HasMore(end))
    {
        switch (r.ReadInt32())
        {
            case 1: motor.m_MotorSpeed = r.ReadFloatField(); break;
            case 2: motor.m_MaximumMotorForce = r.ReadFloatField(); break;
            case 3: useMotor = r.ReadBoolField(); break;
            case 4: limits.m_LowerAngle = r.ReadFloatField(); break;
            case 5: limits.m_UpperAngle = r.ReadFloatField(); break;
            case 6: useLimits = r.ReadBoolField(); break;
            case 7: j.SetAnchor(r.ReadVector2Field()); break;
            case 8: j.SetConnectedAnchor(r.ReadVector2Field()); break;
            case 9: j.SetAutoConfigureConnectedAnchor(r.ReadBoolField()); break;
            case 10:
            {
                const float value = r.ReadFloatField();
                if (!IsPositiveInfinity(value))
                    j.SetBreakForce(value);
                break;
            }
            case 11:
            {
                const float value = r.ReadFloatField();
                if (!IsPositiveInfinity(value))
                    j.SetBreakTorque(value);
                break;
            }
            case 12: j.SetConnectedBody(ReadBody(context)); break;
            case 13: j.SetEnableCollision(r.ReadBoolField()); break;
            case 14: j.SetEnabled(r.ReadBoolField()); break;
            default: r.SkipField(); break;
        }
        j.SetMotor(motor);
        j.SetLimits(limits);
        j.SetUseMotor(useMotor);
        j.SetUseLimits(useLimits);
    }
}

void TargetJoint2DSerializer::Write(Object* target, SerializationContext& context)
{
    TargetJoint2D& j = ExactJoint<TargetJoint2D>(target, "TargetJoint2DSerializer");
    TaggedBinaryWriter& w = context.GetWriter();
    w.WriteVector2(1, j.GetAnchor());
    w.WriteVector2(2, j.GetTarget());
    w.WriteBool(3, j.GetAutoConfigureTarget());
    w.WriteFloat(4, j.GetMaxForce());
    w.WriteFloat(5, j.GetDampingRatio());
    w.WriteFloat(6, j.GetFrequency());
    w.WriteFloat(7, j.GetBreakForce());
    w.WriteBool(8, j.GetEnabled());
}

void TargetJoint2DSerializer::Read(Object* target, DeserializationContext& context, int32_t end)
{
    TargetJoint2D& j = ExactJoint<TargetJoint2D>(target, "TargetJoint2DSerializer");
    TaggedBinaryReader& r = context.GetReader();
    while (r.HasMore(end))
    {
        switch (r.ReadInt32())
        {
            case 1: j.SetAnchor(r.ReadVector2Field()); break;
            case 2: j.SetTarget(r.ReadVector2Field()); break;
            case 3: j.SetAutoConfigureTarget(r.ReadBoolField()); break;
            case 4: j.SetMaxForce(r.ReadFloatField()); break;
            case 5: j.SetDampingRatio(r.ReadFloatField()); break;
            case 6: j.SetFrequency(r.ReadFloatField()); break;
            case 7: j.SetBreakForce(r.ReadFloatField()); break;
            case 8: j.SetEnabled(r.ReadBoolField()); break;
            default: r.SkipField(); break;
        }
    }
}

// ---- effectors -------------------------------------------------------------------------------

void AreaEffector2DSerializer::Write(Object* target, SerializationContext& context)
{
    AreaEffector2D& e = DerivedJoint<AreaEffector2D>(target, "AreaEffector2DSerializer");
    TaggedBinaryWriter& w = context.GetWriter();
    w.WriteBool(1, e.GetUseColliderMask());
    w.WriteBool(2, e.GetUseGlobalAngle());
    w.WriteFloat(3, e.GetForceAngle());
    w.WriteFloat(4, e.GetForceMagnitude());
    w.WriteFloat(5, e.GetForceVariation());
    w.WriteInt(6, e.GetForceTarget());
    w.WriteFloat(7, e.GetDrag());
    w.WriteFloat(8, e.GetAngularDrag());
    w.WriteBool(9, e.GetEnabled());
}

void AreaEffector2DSerializer::Read(Object* target, DeserializationContext& context, int32_t end)
{
    AreaEffector2D& e = DerivedJoint<AreaEffector2D>(target, "AreaEffector2DSerializer");
    TaggedBinaryReader& r = context.GetReader();
    while (r.HasMore(end))
    {
        switch (r.ReadInt32())
        {
            case 1: e.SetUseColliderMask(r.ReadBoolField()); break;
            case 2: e.SetUseGlobalAngle(r.ReadBoolField()); break;
            case 3: e.SetForceAngle(r.ReadFloatField()); break;
            case 4: e.SetForceMagnitude(r.ReadFloatField()); break;
            case 5: e.SetForceVariation(r.ReadFloatField()); break;
            case 6: e.SetForceTarget(r.ReadIntField()); break;
            case 7: e.SetDrag(r.ReadFloatField()); break;
            case 8: e.SetAngularDrag(r.ReadFloatField()); break;
            case 9: e.SetEnabled(r.ReadBoolField()); break;
            default: r.SkipField(); break;
        }
    }
}

void SurfaceEffector2DSerializer::Write(Object* target, SerializationContext& context)
{
    SurfaceEffector2D& e = DerivedJoint<SurfaceEffector2D>(target, "SurfaceEffector2DSerializer");
    TaggedBinaryWriter& w = context.GetWriter();
    w.WriteBool(1, e.GetUseColliderMask());
    w.WriteInt(2, e.GetColliderMask());
    w.WriteFloat(3, e.GetSpeed());
    w.WriteFloat(4, e.GetSpeedVariation());
    w.WriteFloat(5, e.GetForceScale());
    w.WriteBool(6, e.GetUseContactForce());
    w.WriteBool(7, e.GetUseFriction());
    w.WriteBool(8, e.GetUseBounce());
    w.WriteBool(9, e.GetEnabled());
}

void SurfaceEffector2DSerializer::Read(Object* target, DeserializationContext& context, int32_t end)
{
    SurfaceEffector2D& e = DerivedJoint<SurfaceEffector2D>(target, "SurfaceEffector2DSerializer");
    TaggedBinaryReader& r = context.GetReader();
    while (r.HasMore(end))
    {
        switch (r.ReadInt32())
        {
            case 1: e.SetUseColliderMask(r.ReadBoolField()); break;
            case 2: e.SetColliderMask(r.ReadIntField()); break;
            case 3: e.SetSpeed(r.ReadFloatField()); break;
            case 4: e.SetSpeedVariation(r.ReadFloatField()); break;
            case 5: e.SetForceScale(r.ReadFloatField()); break;
            case 6: e.SetUseContactForce(r.ReadBoolField()); break;
            case 7: e.SetUseFriction(r.ReadBoolField()); break;
            case 8: e.SetUseBounce(r.ReadBoolField()); break;
            case 9: e.SetEnabled(r.ReadBoolField()); break;
            default: r.SkipField(); break;
        }
    }
}

void PlatformEffector2DSerializer::Write(Object* target, SerializationContext& context)
{
    PlatformEffector2D& e = DerivedJoint<PlatformEffector2D>(target, "PlatformEffector2DSerializer");
    TaggedBinaryWriter& w = context.GetWriter();
    w.WriteBool(1, e.GetUseOneWay());
    w.WriteBool(2, e.GetUseOneWayGrouping());
    w.WriteBool(3, e.GetUseSideFriction());
    w.WriteBool(4, e.GetUseSideBounce());
    w.WriteFloat(5, e.GetSurfaceArc());
    w.WriteFloat(6, e.GetSideArc());
    w.WriteFloat(7, e.GetRotationalOffset());
    w.WriteBool(8, e.GetUseColliderMask());
    w.WriteInt(9, e.GetColliderMask());
    w.WriteBool(10, e.GetEnabled());
}

void PlatformEffector2DSerializer::Read(Object* target, DeserializationContext& context, int32_t end)
{
    PlatformEffector2D& e = DerivedJoint<PlatformEffector2D>(target, "PlatformEffector2DSerializer");
    TaggedBinaryReader& r = context.GetReader();
    while (r.HasMore(end))
    {
        switch (r.ReadInt32())
        {
            case 1: e.SetUseOneWay(r.ReadBoolField()); break;
            case 2: e.SetUseOneWayGrouping(r.ReadBoolField()); break;
            case 3: e.SetUseSideFriction(r.ReadBoolField()); break;
            case 4: e.SetUseSideBounce(r.ReadBoolField()); break;
            case 5: e.SetSurfaceArc(r.ReadFloatField()); break;
            case 6: e.SetSideArc(r.ReadFloatField()); break;
            case 7: e.SetRotationalOffset(r.ReadFloatField()); break;
            case 8: e.SetUseColliderMask(r.ReadBoolField()); break;
            case 9: e.SetColliderMask(r.ReadIntField()); break;
            case 10: e.SetEnabled(r.ReadBoolField()); break;
            default: r.SkipField(); break;
        }
    }
}

// ---- registration ----------------------------------------------------------------------------

namespace
{
// The anchored joints' common pair accepts any anchored joint; it is declared under the one anchored
// joint without a pair of its own.
const SaveTypeRegistration kJointRows[] = {
    {"VivovEngine.Physics2DModule", "VivovEngine.WheelJoint2D", &AnchoredJoint2DSerializer::Write, &AnchoredJoint2DSerializer::Read},
    {"VivovEngine.Physics2DModule", "VivovEngine.DistanceJoint2D", &DistanceJoint2DSerializer::Write, &DistanceJoint2DSerializer::Read},
    {"VivovEngine.Physics2DModule", "VivovEngine.HingeJoint2D", &HingeJoint2DSerializer::Write, &HingeJoint2DSerializer::Read},
    {"VivovEngine.Physics2DModule", "VivovEngine.TargetJoint2D", &TargetJoint2DSerializer::Write, &TargetJoint2DSerializer::Read},
    {"VivovEngine.Physics2DModule", "VivovEngine.AreaEffector2D", &AreaEffector2DSerializer::Write, &AreaEffector2DSerializer::Read},
    {"VivovEngine.Physics2DModule", "VivovEngine.SurfaceEffector2D", &SurfaceEffector2DSerializer::Write, &SurfaceEffector2DSerializer::Read},
    {"VivovEngine.Physics2DModule", "VivovEngine.PlatformEffector2D", &PlatformEffector2DSerializer::Write, &PlatformEffector2DSerializer::Read},
};
} // namespace

void RegisterJointRecordSerializers()
{
    static bool s_Done = false;
    if (s_Done)
        return;
    s_Done = true;
    SaveTypeRegistry::AddTable(kJointRows, std::size(kJointRows));
}
