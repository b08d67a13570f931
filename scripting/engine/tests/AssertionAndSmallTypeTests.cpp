// vivov: own unit (its file-scope names clash with other test files in a batch)
// Equality assertions and the small core types.

#include <gtest/gtest.h>

#include <ctime>

#include "platform/managed/Text.h"
#include "scripting/engine/Assertions.h"
#include "scripting/engine/SmallTypes.h"
#include "scripting/engine/Vector.h"
#include "scripting/engine/tests/EngineApiTestSupport.h"

using namespace VivovEngine;
using namespace VivovEngine::Assertions;

namespace
{
constexpr uint32_t kModeAssert = 0x200000 | 0x4000;

// A comparer that counts its calls.
struct CountingComparer
{
    mutable int calls = 0;
    bool Equals(int32_t a, int32_t b) const
    {
        ++calls;
        return a == b;
    }
};
} // namespace

TEST(Assertions, EqualValuesLogNothingAndUnequalValuesLogOneAssertion)
{
    EngineApiLogCapture capture;
    AssertionChecks::AreEqual(3, 3);
    CountingComparer counting;
    AssertionChecks::AreEqual<int32_t>(3, 3, nullptr, &counting);
    EXPECT_EQ(counting.calls, 1);
    EXPECT_TRUE(capture.Entries().empty());

    AssertionChecks::AreEqual(3, 4);
    ASSERT_EQ(capture.Entries().size(), 1u);
    EXPECT_EQ(capture.Entries()[0].mode, kModeAssert);
    EXPECT_EQ(capture.Entries()[0].message, "Assertion failed. The values are different.\nWanted: 4 == 3");

    AssertionChecks::AreEqual(Vector3(1, 2, 3), Vector3(1, 2, 3.0001f), Managed::String::New("positions"));
    ASSERT_EQ(capture.Entries().size(), 2u);
    EXPECT_EQ(capture.Entries()[1].message,
              "positions\nAssertion failed. The values are different.\nWanted: (1.0, 2.0, 3.0) == (1.0, 2.0, 3.0)");

    Managed::Exception* e = CatchScriptException(
        [] { AssertionChecks::AreEqual<int32_t, CountingComparer>(1, 2, nullptr, static_cast<CountingComparer*>(nullptr)); });
    EXPECT_EQ(ExceptionClassName(e), "System.NullReferenceException");
}

TEST(Assertions, EngineObjectsUseTheDestroyedObjectRule)
{
    WrappedEngineObject dead;
    WrappedEngineObject live;
    dead.DestroyNative();
    EngineApiLogCapture capture;
    AssertionChecks::AreEqual<VivovEngine::Object*>(nullptr, dead.wrapper, nullptr);
    AssertionChecks::AreEqual(static_cast<const VivovEngine::Object*>(dead.wrapper), nullptr, nullptr);
    EXPECT_TRUE(capture.Entries().empty());
    AssertionChecks::AreEqual<VivovEngine::Object*>(nullptr, live.wrapper, nullptr);
    EXPECT_EQ(capture.Entries().size(), 1u);
}

TEST(Assertions, RaiseOnFailureThrowsWithTheUserMessageAppended)
{
    AssertionChecks::raiseOnFailure = true;
    Managed::Exception* e = CatchScriptException([] { AssertionChecks::AreEqual<int32_t>(1, 2, Managed::String::New("why")); });
    AssertionChecks::raiseOnFailure = false;
    EXPECT_EQ(ExceptionClassName(e), "VivovEngine.Assertions.AssertionFailedException");
    EXPECT_EQ(ExceptionMessage(e), "Assertion failed. The values are different.\nWanted: 2 == 1\nwhy");

    EngineApiLogCapture capture;
    AssertionChecks::Fail(nullptr, nullptr);
    ASSERT_EQ(capture.Entries().size(), 1u);
    EXPECT_EQ(capture.Entries()[0].message, "An assertion failed.");
}

TEST(SmallTypes, RequiredComponentsResolutionAndClock)
{
    Managed::ManagedObject* type = Managed::ManagedClassOf<VivovEngine::Object>::Get()->GetTypeObject();
    RequiredComponentAttribute* one = RequiredComponentAttribute::Create(type);
    EXPECT_EQ(one->m_Type0, type);
    EXPECT_EQ(one->m_Type1, nullptr);
    EXPECT_EQ(one->m_Type2, nullptr);
    RequiredComponentAttribute* two = RequiredComponentAttribute::Create(type, nullptr);
    EXPECT_EQ(two->m_Type2, nullptr);
    EXPECT_TRUE(two->GetClass()->IsSubclassOf(Managed::GetCorlibClasses().attribute, false));

    Resolution r{1024, 768, 60};
    EXPECT_EQ(Managed::ToUTF8(r.ToString()), "1024 x 768 @ 60Hz");

    DateTime epoch = SystemClock::epoch();
    EXPECT_EQ(epoch.Ticks(), 621355968000000000LL);
    EXPECT_EQ(epoch.Kind(), DateTime::kKindUtc);
    EXPECT_TRUE(epoch == SystemClock::epoch());
    DateTime a = SystemClock::now();
    DateTime b = SystemClock::now();
    EXPECT_LE(a.Ticks(), b.Ticks());
    EXPECT_EQ(a.Kind(), DateTime::kKindLocal);
    // Within a day of the wall clock, whatever the time zone.
    int64_t unixTicks = 621355968000000000LL + static_cast<int64_t>(std::time(nullptr)) * 10000000LL;
    EXPECT_LT(std::llabs(a.Ticks() - unixTicks), 86400LL * 10000000LL);
}
