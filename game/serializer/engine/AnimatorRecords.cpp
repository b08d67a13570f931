// vivov: own unit
// The animator's record: its controller, root pose, flags, speed, the recorder's times (written,
// read and dropped: nothing can set them) and its update and culling modes, every field on every
// save. The playback state (current states, times, parameters) is not saved.

#include "game/serializer/engine/EngineRecords.h"

#include <stdexcept>

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/BaseClasses/BaseObject.h"
#include "game/serializer/TaggedBinaryReader.h"
#include "game/serializer/TaggedBinaryWriter.h"
#include "game/serializer/objects/DeserializationContext.h"
#include "game/serializer/objects/ObjectReferences.h"
#include "game/serializer/objects/SerializationContext.h"

namespace
{
// Animators and their subclasses.
Animator& AnimatorOf(Object* target)
{
    if (target == nullptr || !target->IsDerivedFrom(TypeOf<Animator>()))
        throw std::logic_error("AnimatorSerializer: the target is not an animator");
    return *static_cast<Animator*>(target);
}
} // namespace

void AnimatorSerializer::Write(Object* target, SerializationContext& context)
{
    Animator& a = AnimatorOf(target);
    TaggedBinaryWriter& w = context.GetWriter();
    context.WriteObjectReference(1, a.GetRuntimeAnimatorController(), nullptr);
    w.WriteVector3(2, a.GetRootPosition());
    w.WriteQuaternion(3, a.GetRootRotation());
    w.WriteBool(4, a.GetApplyRootMotion());
    w.WriteBool(5, a.GetLayersAffectMassCenter());
    w.WriteBool(6, a.GetLogWarnings());
    w.WriteBool(7, a.GetFireEvents());
    w.WriteBool(8, a.GetEnabled());
    w.WriteFloat(9, a.GetFeetPivotActive());
    w.WriteFloat(10, a.GetSpeed());
    w.WriteFloat(11, a.GetRecorderStartTime());
    w.WriteFloat(12, a.GetRecorderStopTime());
    w.WriteInt(13, a.GetUpdateMode());
    w.WriteInt(14, a.GetCullingMode());
}

void AnimatorSerializer::Read(Object* target, DeserializationContext& context, int32_t end)
{
    Animator& a = AnimatorOf(target);
    TaggedBinaryReader& r = context.GetReader();
    while (r.HasMore(end))
    {
        switch (r.ReadInt32())
        {
            case 1: a.SetController(ReadObjectReference<RuntimeAnimatorController>(context)); break;
            case 2: a.SetRootPosition(r.ReadVector3Field()); break;
            case 3: a.SetRootRotation(r.ReadQuaternionField()); break;
            case 4: a.SetApplyRootMotion(r.ReadBoolField()); break;
            case 5: a.SetLayersAffectMassCenter(r.ReadBoolField()); break;
            case 6: a.SetLogWarnings(r.ReadBoolField()); break;
            case 7: a.SetFireEvents(r.ReadBoolField()); break;
            case 8: a.SetEnabled(r.ReadBoolField()); break;
            case 9: a.SetFeetPivotActive(r.ReadFloatField()); break;
            case 10: a.SetSpeed(r.ReadFloatField()); break;
            // The recorder's times have no setter that changes them.
            case 11: (void)r.ReadFloatField(); break;
            case 12: (void)r.ReadFloatField(); break;
            case 13: a.SetUpdateMode(r.ReadIntField()); break;
            case 14: a.SetCullingMode(r.ReadIntField()); break;
            default: r.SkipField(); break;
        }
    }
}

namespace
{
const SaveTypeRegistration kAnimatorRows[] = {
    {"VivovEngine.AnimationModule", "VivovEngine.Animator", &AnimatorSerializer::Write, &AnimatorSerializer::Read},
};
} // namespace

void RegisterAnimatorRecords() { SaveTypeRegistry::AddTable(kAnimatorRows, std::size(kAnimatorRows)); }
