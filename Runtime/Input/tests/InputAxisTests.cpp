#include <gtest/gtest.h>

#include "Runtime/BaseClasses/tests/TestStreamTransfer.h"
#include "Runtime/Input/tests/InputTestSupport.h"
#include "Runtime/Utilities/Hash.h"

namespace
{
const core::string kHorizontal("Horizontal");

TEST_F(InputManagerTest, DefaultAxesTable)
{
    const dynamic_array<InputAxis>& axes = m_Input->GetAxes();
    ASSERT_EQ(axes.size(), 18u);
    const char* names[18] = {"Horizontal", "Vertical", "Fire1", "Fire2", "Fire3", "Jump", "Mouse X", "Mouse Y",
                             "Mouse ScrollWheel", "Horizontal", "Vertical", "Fire1", "Fire2", "Fire3", "Jump",
                             "Submit", "Submit", "Cancel"};
    for (size_t i = 0; i < 18; ++i)
    {
        EXPECT_EQ(axes[i].m_Name, names[i]);
        EXPECT_EQ(axes[i].nameHash, ComputeFNV1aHash(names[i]));
    }
    EXPECT_EQ(axes[0].positiveButton, 275);
    EXPECT_EQ(axes[0].negativeButton, 276);
    EXPECT_EQ(axes[0].altPositiveButton, StringToKey("d"));
    EXPECT_EQ(axes[0].altNegativeButton, StringToKey("a"));
    EXPECT_EQ(axes[0].gravity, 3.0f);
    EXPECT_EQ(axes[0].sensitivity, 3.0f);
    EXPECT_TRUE(axes[0].snap);
    EXPECT_EQ(axes[2].altPositiveButton, 323);
    EXPECT_EQ(axes[8].axis, 2);
    EXPECT_EQ(axes[8].type, 1);
    EXPECT_EQ(axes[8].sensitivity, 0.1f);
    EXPECT_EQ(axes[8].dead, 0.0f);
    EXPECT_EQ(axes[10].dead, 0.19f);
    EXPECT_TRUE(axes[10].invert);
    EXPECT_EQ(axes[10].type, 2);
    EXPECT_EQ(axes[11].positiveButton, 330);
    EXPECT_EQ(axes[14].positiveButton, 333);
    EXPECT_EQ(axes[15].positiveButton, 13);
    EXPECT_EQ(axes[16].positiveButton, 271);
    EXPECT_EQ(axes[16].altPositiveButton, 32);
    EXPECT_EQ(axes[17].positiveButton, 27);
    EXPECT_EQ(axes[17].altPositiveButton, 331);
    EXPECT_EQ(axes[17].gravity, 1000.0f);
}

TEST_F(InputManagerTest, KeyAxisRampsFallsAndSnaps)
{
    m_Input->SetKeyState(275, true); // right
    const float expected[] = {0.06f, 0.12f, 0.18f, 0.24f, 0.30f};
    for (float e : expected)
    {
        Frame(0.02f);
        EXPECT_NEAR(m_Input->GetAxis(kHorizontal), e, 1e-6f);
        EXPECT_EQ(m_Input->GetAxisRaw(kHorizontal), 1.0f);
    }
    m_Input->SetKeyState(275, false);
    float previous = m_Input->GetAxis(kHorizontal);
    for (int i = 0; i < 6; ++i)
    {
        Frame(0.02f);
        float v = m_Input->GetAxis(kHorizontal);
        EXPECT_GE(v, 0.0f);
        if (previous > 0.06f + 1e-6f)
        {
            EXPECT_NEAR(previous - v, 0.06f, 1e-6f);
        }
        previous = v;
    }
    EXPECT_EQ(m_Input->GetAxis(kHorizontal), 0.0f);

    // Pressing the opposite direction while positive snaps to 0, then moves negative.
    m_Input->SetKeyState(275, true);
    Frame(0.02f);
    m_Input->SetKeyState(275, false);
    m_Input->SetKeyState(276, true);
    Frame(0.02f);
    EXPECT_EQ(m_Input->GetAxis(kHorizontal), 0.0f);
    EXPECT_EQ(m_Input->GetAxisRaw(kHorizontal), -1.0f);
    Frame(0.02f);
    EXPECT_NEAR(m_Input->GetAxis(kHorizontal), -0.06f, 1e-6f);
}

TEST_F(InputManagerTest, BothDirectionsHoldTheValue)
{
    m_Input->SetKeyState(275, true);
    Frame(0.02f);
    m_Input->SetKeyState(276, true);
    Frame(0.02f);
    EXPECT_NEAR(m_Input->GetAxis(kHorizontal), 0.06f, 1e-6f);
    EXPECT_EQ(m_Input->GetAxisRaw(kHorizontal), 0.0f);
}

TEST_F(InputManagerTest, FireButtonAxisIsImmediate)
{
    core::string fire("Fire1");
    m_Input->SetKeyState(306, true); // left ctrl
    EXPECT_TRUE(m_Input->GetButtonDown(fire));
    EXPECT_TRUE(m_Input->GetButton(fire));
    Frame(1.0f / 60.0f);
    EXPECT_EQ(m_Input->GetAxis(fire), 1.0f);
    EXPECT_FALSE(m_Input->GetButtonDown(fire));
    EXPECT_TRUE(m_Input->GetButton(fire));
    m_Input->SetKeyState(306, false);
    EXPECT_TRUE(m_Input->GetButtonUp(fire));
    Frame(1.0f / 60.0f);
    EXPECT_EQ(m_Input->GetAxis(fire), 0.0f);

    for (int32_t key : {323, 330})
    {
        m_Input->SetKeyState(key, true);
        EXPECT_TRUE(m_Input->GetButtonDown(fire)) << key;
        m_Input->SetKeyState(key, false);
        m_Input->InputEndFrame();
    }
    EXPECT_FALSE(m_Input->GetButton(core::string("Mouse X")));
    m_Input->SetKeyState(0, true);
    EXPECT_TRUE(m_Input->GetButton(core::string("Mouse X"))); // its four keys are all code 0
    EXPECT_FALSE(m_Input->GetButtonDown(core::string("Mouse X"))); // not a key axis
    EXPECT_FALSE(m_Input->GetButton(core::string("NoSuchAxis")));
    EXPECT_EQ(m_Input->GetAxis(core::string("NoSuchAxis")), 0.0f);
}

TEST_F(InputManagerTest, LargestMagnitudeWinsAndFirstWinsTies)
{
    dynamic_array<InputAxis>& axes = m_Input->GetAxes();
    axes[0].value = 0.3f;
    axes[9].value = -0.5f;
    EXPECT_EQ(m_Input->GetAxis(kHorizontal), -0.5f);
    axes[0].value = 0.5f;
    axes[9].value = -0.5f;
    EXPECT_EQ(m_Input->GetAxis(kHorizontal), 0.5f);
    // Raw: the key axis contributes its raw value, the joystick axis its processed value.
    axes[0].rawValue = 1.0f;
    EXPECT_EQ(m_Input->GetAxisRaw(kHorizontal), 1.0f);
    axes[0].rawValue = 0.0f;
    axes[9].rawValue = 0.9f;
    EXPECT_EQ(m_Input->GetAxisRaw(kHorizontal), -0.5f);
}

TEST_F(InputManagerTest, JoystickAxisDeadZone)
{
    InputAxis a(core::string("J"));
    a.type = InputAxis::kJoystickAxis;
    a.dead = 0.19f;
    a.sensitivity = 1.0f;
    a.joyNum = 2;
    a.axis = 5;
    struct Case { float in, out; } cases[] = {{0.1f, 0.0f}, {0.19f, 0.0f}, {0.595f, 0.5f}, {-0.595f, -0.5f}, {-1.0f, -1.0f}, {2.0f, 1.0f}};
    for (const Case& c : cases)
    {
        m_Input->SetJoystickAxis(2, 5, c.in);
        a.Update(0.02f, *m_Input);
        EXPECT_NEAR(a.value, c.out, 1e-6f) << c.in;
        EXPECT_EQ(a.rawValue, c.in);
    }
    // Outside the table reads as 0.
    a.joyNum = 17;
    a.Update(0.02f, *m_Input);
    EXPECT_EQ(a.value, 0.0f);
}

TEST_F(InputManagerTest, InvertedJoystickAxisAndMouseAxes)
{
    m_Input->SetJoystickAxis(3, 1, 0.595f);
    m_Input->Update(); // row 0 from row 3, then the axes
    EXPECT_NEAR(m_Input->GetAxes()[10].value, -0.5f, 1e-6f);
    EXPECT_NEAR(m_Input->GetAxes()[10].rawValue, -0.595f, 1e-6f);
    m_Input->Update(); // the inversion does not accumulate
    EXPECT_NEAR(m_Input->GetAxes()[10].value, -0.5f, 1e-6f);

    m_Input->SetMouseDelta(Vector2f(4.0f, -2.0f));
    m_Input->SetMouseScrollDelta(Vector2f(7.0f, 3.0f));
    m_Input->UpdateAxes(0.02f);
    EXPECT_FLOAT_EQ(m_Input->GetAxisRaw(core::string("Mouse X")), 0.4f);
    EXPECT_FLOAT_EQ(m_Input->GetAxis(core::string("Mouse Y")), -0.2f);
    EXPECT_FLOAT_EQ(m_Input->GetAxis(core::string("Mouse ScrollWheel")), 0.3f);
}

TEST_F(InputManagerTest, AxesUseTheTimeManagersDeltaOrNothing)
{
    m_Input->SetKeyState(275, true);
    m_Input->Update(); // no time manager in this program: dt 0
    EXPECT_EQ(m_Input->GetAxis(kHorizontal), 0.0f);
    EXPECT_EQ(m_Input->GetAxisRaw(kHorizontal), 1.0f);
}

TEST_F(InputManagerTest, TransferRoundTripStoresKeysByName)
{
    dynamic_array<InputAxis>& axes = m_Input->GetAxes();
    axes[0].descriptiveName = "Left-right";
    axes[3].positiveButton = 65; // a code without a name
    TestStreamTransfer t(TestStreamTransfer::kWrite);
    m_Input->Transfer(t);
    EXPECT_EQ(t.versions.front(), 2);
    EXPECT_EQ(t.versions.back(), 3);
    std::vector<std::string> firstAxisFields(t.fieldNames.begin() + 1, t.fieldNames.begin() + 16);
    EXPECT_EQ(firstAxisFields, (std::vector<std::string>{"m_Name", "descriptiveName", "descriptiveNegativeName",
                                                         "negativeButton", "positiveButton", "altNegativeButton",
                                                         "altPositiveButton", "gravity", "dead", "sensitivity", "snap",
                                                         "invert", "type", "axis", "joyNum"}));

    InputManager* other = static_cast<InputManager*>(Object::Produce(TypeOf<InputManager>(), TypeOf<InputManager>(), 0, kMemBaseObject, kCreateObjectDefault));
    other->GetAxes().resize_initialized(2); // the stored length wins
    t.StartReading();
    other->Transfer(t);
    EXPECT_TRUE(t.AtEnd());
    ASSERT_EQ(other->GetAxes().size(), 18u);
    const InputAxis& h = other->GetAxes()[0];
    EXPECT_EQ(h.m_Name, "Horizontal");
    EXPECT_EQ(h.nameHash, ComputeFNV1aHash("Horizontal"));
    EXPECT_EQ(h.descriptiveName, "Left-right");
    EXPECT_EQ(h.positiveButton, 275);
    EXPECT_EQ(h.altNegativeButton, 97);
    EXPECT_TRUE(h.snap);
    EXPECT_EQ(other->GetAxes()[3].positiveButton, 0); // written as "" and read back as no key
    EXPECT_TRUE(other->GetAxes()[10].invert);
    EXPECT_EQ(other->GetAxes()[10].dead, 0.19f);
    DeleteObject(other);
}

TEST_F(InputManagerTest, UnknownKeyNamesReadAsNoKey)
{
    TestStreamTransfer t(TestStreamTransfer::kWrite);
    dynamic_array<InputAxis> stored;
    stored.emplace_back(core::string("Typo"));
    stored[0].positiveButton = 32;
    t.Transfer(stored, "m_Axes");
    t.Align();
    // Misspell the stored key name in place ("space" -> "spcae").
    std::string bytes(t.bytes.begin(), t.bytes.end());
    size_t at = bytes.find("space");
    ASSERT_NE(at, std::string::npos);
    t.bytes[at + 2] = 'c';
    t.bytes[at + 3] = 'a';
    t.StartReading();
    m_Input->Transfer(t);
    ASSERT_EQ(m_Input->GetAxes().size(), 1u);
    EXPECT_EQ(m_Input->GetAxes()[0].positiveButton, 0);
}

TEST_F(InputManagerTest, OldSettingsGetTheUIAxesAppended)
{
    TestStreamTransfer t(TestStreamTransfer::kWrite);
    dynamic_array<InputAxis> stored;
    for (const char* n : {"A", "B", "C"})
        stored.emplace_back(core::string(n));
    t.Transfer(stored, "m_Axes");
    t.Align();
    t.StartReading();
    t.storedVersion = 1;
    m_Input->Transfer(t);
    ASSERT_EQ(m_Input->GetAxes().size(), 6u);
    EXPECT_EQ(m_Input->GetAxes()[2].m_Name, "C");
    EXPECT_EQ(m_Input->GetAxes()[3].m_Name, "Submit");
    EXPECT_EQ(m_Input->GetAxes()[4].m_Name, "Submit");
    EXPECT_EQ(m_Input->GetAxes()[5].m_Name, "Cancel");
}

TEST_F(InputManagerTest, ConvertingReadWithoutStoredAxesKeepsTheDefaults)
{
    TestStreamTransfer t(TestStreamTransfer::kWrite);
    dynamic_array<InputAxis> stored;
    stored.emplace_back(core::string("A"));
    t.Transfer(stored, "m_Axes");
    t.StartReading();
    t.absentFields = {"m_Axes"};
    m_Input->Transfer(t);
    EXPECT_EQ(m_Input->GetAxes().size(), 18u); // the field was absent: the defaults stay
}
} // namespace
