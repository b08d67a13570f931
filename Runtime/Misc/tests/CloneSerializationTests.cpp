// Cloning a non-scene object copies its serialized state through block memory.

#include <gtest/gtest.h>

#include "Runtime/BaseClasses/CloneObject.h"
#include "Runtime/Misc/CloneSerialization.h"
#include "Runtime/Time/TimeManager.h"
#include "serialization/ObjectTransferRegistration.h"

namespace
{
TEST(CloneSerialization, CloneOfAManagerCarriesItsSerializedFields)
{
    RegisterObjectTransfer<TimeManager>();
    InstallCloneSerializationHooks();
    TimeManager* source = static_cast<TimeManager*>(
        Object::Produce(TypeOf<TimeManager>(), TypeOf<TimeManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    source->SetFixedDeltaTime(0.05f);
    source->SetTimeScale(0.5f);
    Object* clone = CloneObject(*source);
    ASSERT_NE(clone, nullptr);
    ASSERT_NE(clone, source);
    EXPECT_TRUE(clone->IsDerivedFrom(&NativeType::TimeManager));
    EXPECT_EQ(static_cast<TimeManager*>(clone)->GetFixedDeltaTime(), 0.05f);
    EXPECT_EQ(static_cast<TimeManager*>(clone)->GetTimeScale(), 0.5f);
    SetCloneHooks(CloneHooks());
    DeleteObject(clone);
    DeleteObject(source);
}
} // namespace
