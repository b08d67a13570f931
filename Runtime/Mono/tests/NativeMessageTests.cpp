#include <gtest/gtest.h>

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/NativeMessageBridge.h"
#include "Runtime/Mono/tests/MonoTestSupport.h"
#include "Runtime/Transform/Transform.h"
#include "platform/managed/ManagedObject.h"

namespace
{
class PluginListener : public EngineObjectWrapper
{
public:
    void OnPurchase(Managed::String* text)
    {
        ScriptCalls().push_back(text == nullptr ? std::string("<null>") : "[" + Managed::ToUTF8(text) + "]");
        if (ScriptCalls().size() == 1)
            QueueNativeMessage("Canvas/Panel", "OnPurchase", "queued during delivery");
    }
};

const Managed::Class* ListenerClass()
{
    static const Managed::Class* c = DefineTestScript<PluginListener>("PluginListener").Method("OnPurchase", &PluginListener::OnPurchase).Get();
    return c;
}

size_t CountLines(const MonoLogCapture& log, const std::string& text)
{
    size_t n = 0;
    for (const std::string& l : log.ConsoleLines())
        if (l == text)
            ++n;
    return n;
}
} // namespace

TEST(NativeMessages, DeliveredToNamedActiveObjectsInOrder)
{
    ScriptFrameFixture frames;
    MonoLogCapture log;
    GameObject* canvas = MakeGameObject("Canvas");
    GameObject* panel = MakeGameObject("Panel");
    GameObject* hidden = MakeGameObject("Hidden");
    panel->QueryTransform()->SetParent(canvas->QueryTransform());
    hidden->QueryTransform()->SetParent(canvas->QueryTransform());
    AddScript(*panel, ListenerClass());
    hidden->Deactivate(0);
    ScriptCalls().clear();

    QueueNativeMessage("Canvas/Panel", "OnPurchase", "first");
    QueueNativeMessage("Canvas/Panel", "OnPurchase", "");
    QueueNativeMessage("Canvas/Hidden", "OnPurchase", "x");
    QueueNativeMessage("Canvas", "OnPurchase", "y");
    SendMessageToObject(GetNativeMessageQueue());

    // Queued order, an empty text as an empty string, and the main thread's own message in the same pass.
    EXPECT_EQ(ScriptCalls(), (std::vector<std::string>{"[first]", "[]", "[queued during delivery]"}));
    EXPECT_EQ(CountLines(log, "SendMessage: object Canvas/Hidden not found!\n"), 1u);
    EXPECT_EQ(CountLines(log, "SendMessage: object Canvas does not have receiver for function OnPurchase!\n"), 1u);
    EXPECT_TRUE(GetNativeMessageQueue().messages.empty());
    Destroy(canvas);
}

TEST(NativeMessages, ValueConversionStopsBelowTenLevels)
{
    NativeMessageValue v;
    v.type = NativeMessageValue::kInteger;
    v.integer = 5;
    Scripting::ObjectPtr boxed = NativeMessageValueToScriptObject(v);
    ASSERT_NE(boxed, nullptr);
    EXPECT_EQ(*static_cast<int32_t*>(Managed::Unbox(boxed)), 5);

    // Eleven nested arrays: the eleventh level converts to null.
    NativeMessageValue leaf;
    leaf.type = NativeMessageValue::kFloat;
    leaf.number = 1.5f;
    NativeMessageValue current = leaf;
    for (int i = 0; i < 10; ++i)
    {
        NativeMessageValue wrap;
        wrap.type = NativeMessageValue::kArray;
        wrap.array.push_back(current);
        current = wrap;
    }
    Scripting::ObjectPtr o = NativeMessageValueToScriptObject(current);
    for (int level = 1; level < 10; ++level)
    {
        ASSERT_NE(o, nullptr) << level;
        o = *static_cast<Scripting::ObjectPtr*>(ScriptingArrayElementPtr(static_cast<Scripting::ArrayPtr>(o), 0, sizeof(void*)));
    }
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(*static_cast<Scripting::ObjectPtr*>(ScriptingArrayElementPtr(static_cast<Scripting::ArrayPtr>(o), 0, sizeof(void*))), nullptr);

    NativeMessageValue nothing;
    EXPECT_EQ(NativeMessageValueToScriptObject(nothing), nullptr);
}
