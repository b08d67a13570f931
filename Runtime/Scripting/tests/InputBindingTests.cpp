#include <gtest/gtest.h>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scripting/InternalCallBodies.h"
#include "Runtime/Scripting/tests/ScriptingTestSupport.h"

TEST(InputBindings, KeyCodesAndMouseButtonsAreCheckedBeforeAnyStateIsRead)
{
    EXPECT_FALSE(InputBindings::GetKeyInt(0));
    for (int32_t bad : {-1, 670, 100000})
    {
        Scripting::ObjectPtr e = CatchScriptException([&] { InputBindings::GetKeyDownInt(bad); });
        EXPECT_EQ(ExceptionClassName(e), "System.ArgumentException") << bad;
        EXPECT_EQ(ExceptionMessage(e), "Invalid KeyCode enum.");
    }
    for (int32_t bad : {-1, 7})
    {
        Scripting::ObjectPtr e = CatchScriptException([&] { InputBindings::GetMouseButton(bad); });
        EXPECT_EQ(ExceptionMessage(e), "Invalid mouse button index.") << bad;
    }
    EXPECT_TRUE(InputBindings::GetTouchSupported());
    EXPECT_FALSE(InputBindings::GetMousePresent());
}

TEST(InputBindings, StateComesFromTheInputManager)
{
    InputManager* input = static_cast<InputManager*>(
        Object::Produce(TypeOf<InputManager>(), TypeOf<InputManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    ASSERT_NE(input, nullptr);
    SetManagerInContext(ManagerContext::kInputManager, input);
    input->SetKeyState(97, true);
    input->SetKeyState(323, true); // mouse button 0
    EXPECT_TRUE(InputBindings::GetKeyInt(97));
    EXPECT_TRUE(InputBindings::GetKeyDownInt(97));
    EXPECT_FALSE(InputBindings::GetKeyUpInt(97));
    EXPECT_TRUE(InputBindings::GetMouseButton(0));
    EXPECT_TRUE(InputBindings::GetAnyKeyDown());
    EXPECT_EQ(InputBindings::GetAxis(ScriptingStringNew("NoSuchAxis")), 0.0f);
    EXPECT_FALSE(InputBindings::GetButton(nullptr));

    input->SetMousePosition(Vector2f(3.0f, 4.0f));
    Vector3f p;
    InputBindings::GetMousePosition(&p);
    EXPECT_EQ(p.x, 3.0f);
    EXPECT_EQ(p.y, 4.0f);
    EXPECT_EQ(p.z, 0.0f);
    input->AppendToInputString("ab");
    EXPECT_EQ(Managed::ToUTF8(InputBindings::GetInputString()), "ab");

    SetManagerInContext(ManagerContext::kInputManager, nullptr);
    EXPECT_FALSE(InputBindings::GetKeyInt(97));
    DeleteObject(input);
}
