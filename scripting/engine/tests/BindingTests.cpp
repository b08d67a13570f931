// vivov: own unit (its file-scope names clash with other test files in a batch)
// Binding wrappers: resolved once by full name and kept; a missing name raises on every call.

#include <gtest/gtest.h>

#include "platform/managed/InternalCalls.h"
#include "platform/managed/Text.h"
#include "scripting/engine/Bindings.h"
#include "scripting/engine/Vector.h"
#include "scripting/engine/tests/EngineApiTestSupport.h"

using namespace VivovEngine;

namespace
{
int32_t FirstBody(int32_t v) { return v + 1; }
int32_t SecondBody(int32_t v) { return v + 100; }
int32_t LateBody() { return 7; }
int32_t StopCoroutineCalls = 0;
void StopCoroutineBody(Managed::ManagedObject*, Managed::String*) { ++StopCoroutineCalls; }

int32_t CallCached(int32_t v)
{
    return Bound<"EngineApiTests.Binding::Cached(System.Int32)", int32_t (*)(int32_t)>()(v);
}

int32_t CallLate()
{
    return Bound<"EngineApiTests.Binding::Late()", int32_t (*)()>()();
}
void WritePosition(Vector3* out)
{
    *out = Vector3(4, 5, 6);
}

void WriteThenFail(Vector3* out)
{
    *out = Vector3(1, 2, 3);
    Managed::RaiseInvalidOperation("the engine refused");
}

// The by-reference getter shape: a zeroed local the engine fills, returned by value.
Vector3 GetPosition()
{
    Vector3 result{};
    Bound<"EngineApiTests.Binding::get_position_Injected(VivovEngine.Vector3&)", void (*)(Vector3*)>()(&result);
    return result;
}

Vector3 GetFailing()
{
    Vector3 result{};
    Bound<"EngineApiTests.Binding::get_failing_Injected(VivovEngine.Vector3&)", void (*)(Vector3*)>()(&result);
    return result;
}
} // namespace

TEST(BindingWrapper, ValueGetterReturnsWhatTheEngineWroteAndNothingWhenItRaises)
{
    Managed::AddInternalCall("EngineApiTests.Binding::get_position_Injected", reinterpret_cast<const void*>(&WritePosition));
    Managed::AddInternalCall("EngineApiTests.Binding::get_failing_Injected", reinterpret_cast<const void*>(&WriteThenFail));
    EXPECT_TRUE(GetPosition().Equals(Vector3(4, 5, 6)));
    Vector3 seen(9, 9, 9);
    Managed::Exception* e = CatchScriptException([&] { seen = GetFailing(); });
    EXPECT_EQ(ExceptionClassName(e), "System.InvalidOperationException");
    EXPECT_TRUE(seen.Equals(Vector3(9, 9, 9)));
}

TEST(BindingWrapper, ResolvesOnFirstCallAndKeepsTheFunction)
{
    Managed::AddInternalCall("EngineApiTests.Binding::Cached", reinterpret_cast<const void*>(&FirstBody));
    EXPECT_EQ(CallCached(1), 2);
    // A later registration does not reach a wrapper that already holds its function.
    Managed::AddInternalCall("EngineApiTests.Binding::Cached", reinterpret_cast<const void*>(&SecondBody));
    EXPECT_EQ(CallCached(1), 2);
}

TEST(BindingWrapper, MissingNameRaisesOnEveryCallWithTheFullNameUntilRegistered)
{
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        Managed::Exception* e = CatchScriptException([] { CallLate(); });
        EXPECT_EQ(ExceptionClassName(e), "System.MissingMethodException");
        EXPECT_EQ(ExceptionMessage(e), "EngineApiTests.Binding::Late()");
    }
    // Other wrappers keep working meanwhile.
    Managed::AddInternalCall("EngineApiTests.Binding::Cached", reinterpret_cast<const void*>(&FirstBody));
    EXPECT_EQ(CallCached(5), 6);
    // The slot stayed empty, so the wrapper binds once the name exists.
    Managed::AddInternalCall("EngineApiTests.Binding::Late", reinterpret_cast<const void*>(&LateBody));
    EXPECT_EQ(CallLate(), 7);
}

TEST(BindingWrapper, OverloadedNameBindsToTheKeyWithoutParameters)
{
    Managed::AddInternalCall("VivovEngine.MonoBehaviour::StopCoroutine", reinterpret_cast<const void*>(&StopCoroutineBody));
    StopCoroutineCalls = 0;
    Bound<"VivovEngine.MonoBehaviour::StopCoroutine(System.String)", void (*)(Managed::ManagedObject*, Managed::String*)>()(
        nullptr, nullptr);
    EXPECT_EQ(StopCoroutineCalls, 1);
}

TEST(BindingWrapper, EngineApiNamesAreRegisteredByTheEngine)
{
    // Every binding name this library uses resolves once the engine has registered its calls.
    const char* names[] = {
        "VivovEngine.Object::GetOffsetOfInstanceIDInCPlusPlusObject()",
        "VivovEngine.Object::GetName(VivovEngine.Object)",
        "VivovEngine.Object::Internal_CloneSingle(VivovEngine.Object)",
        "VivovEngine.Object::FindObjectsOfType(System.Type)",
        "VivovEngine.DebugLogHandler::Internal_Log(VivovEngine.LogType,System.String,VivovEngine.Object)",
        "VivovEngine.DebugLogHandler::Internal_LogException(System.Exception,VivovEngine.Object)",
        "VivovEngine.Debug::DrawLine_Injected(VivovEngine.Vector3&,VivovEngine.Vector3&,VivovEngine.Color&,System.Single,System.Boolean)",
        "VivovEngine.VivovLogWriter::WriteStringToVivovLogImpl(System.String)",
        "VivovEngine.UnhandledExceptionHandler::iOSNativeUnhandledExceptionHandler(System.String,System.String,System.String)",
        "VivovEngine.Quaternion::Internal_FromEulerRad_Injected(VivovEngine.Vector3&,VivovEngine.Quaternion&)",
        "VivovEngine.Matrix4x4::TRS_Injected(VivovEngine.Vector3&,VivovEngine.Quaternion&,VivovEngine.Vector3&,VivovEngine.Matrix4x4&)",
        "VivovEngine.Random::RandomRangeInt(System.Int32,System.Int32)",
        "VivovEngine.Mathf::GammaToLinearSpace(System.Single)",
        "VivovEngine.Bounds::Contains_Injected(VivovEngine.Bounds&,VivovEngine.Vector3&)",
        "VivovEngine.Time::get_deltaTime()",
    };
    for (const char* name : names)
        EXPECT_NE(Managed::ResolveInternalCall(name), nullptr) << name;
}

TEST(FormatHelper, FormatsWithTheInvariantCultureAndRefusesANullArgumentArray)
{
    Managed::String* text = FormatHelper::Format("({0:F1}, {1})", {Managed::Box(1.25f), Managed::Box(int32_t(-3))});
    EXPECT_EQ(Managed::ToUTF8(text), "(1.3, -3)");
    Managed::Exception* e = CatchScriptException([] { FormatHelper::Format(Managed::String::New("{0}"), nullptr); });
    EXPECT_EQ(ExceptionClassName(e), "System.ArgumentNullException");
}
