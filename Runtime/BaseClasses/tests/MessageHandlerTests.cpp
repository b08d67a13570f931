#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/tests/BaseClassesTestSupport.h"

TEST(Messages, RegistryIsNumberedWithSupportedMessagesFirst)
{
    MessageRegistry* registry = GetMessageRegistry();
    ASSERT_NE(registry, nullptr);
    ASSERT_EQ(registry->size(), 62u);
    EXPECT_EQ(GetSupportedMessagesMaskCount(), 11);

    const char* const first[] = {"OnAnimatorIK", "OnAnimatorMove", "OnCollisionEnter", "OnCollisionEnter2D",
                                 "OnCollisionExit", "OnCollisionExit2D", "OnCollisionStay", "OnCollisionStay2D",
                                 "OnDidVelocityChange", "OnTriggerStay", "OnWillRenderObject"};
    for (int i = 0; i < 11; ++i)
    {
        EXPECT_STREQ((*registry)[i]->messageName, first[i]);
        EXPECT_EQ((*registry)[i]->messageID, i);
    }
    EXPECT_STREQ((*registry)[11]->messageName, "ForceRecreateCollider");
    EXPECT_STREQ((*registry)[60]->messageName, "kOnTilemapTileChanged");
    EXPECT_STREQ((*registry)[61]->messageName, "kOnTilemapTilePreChange");
    for (size_t i = 12; i < 62; ++i)
        EXPECT_LT(std::string((*registry)[i - 1]->messageName), std::string((*registry)[i]->messageName));

    EXPECT_EQ(kOnAnimatorIK.messageID, 0);
    EXPECT_EQ(kOnWillRenderObject.messageID, 10);
    EXPECT_EQ(GetMessageHandler().IdentifierForID(kOnDidAddComponent.messageID), &kOnDidAddComponent);
    EXPECT_EQ(GetMessageHandler().IdentifierForID(62), nullptr);

    EXPECT_EQ(kOnTriggerEnter.parameterType, &NativeType::Collider);
    EXPECT_EQ(kOnCollisionEnter.parameterType, &NativeType::Collision);
    EXPECT_EQ(kOnDidVelocityChange.options, 12u);
    EXPECT_STREQ(kOnTerrainChanged.scriptParameterClassName, "TerrainChangedFlags");
    EXPECT_EQ(kOnTerrainChanged.parameterType, &NativeType::Int);
    EXPECT_STREQ(NativeType::Collision.className, "Collision");
}

TEST(Messages, ConflictingDeclarationsAreReportedAndBothKept)
{
    MessageIdentifier intPing("Ping", 1, &NativeType::Int);
    MessageIdentifier floatPing("Ping", 1, &NativeType::Float);
    MessageIdentifier optionPing("Ping", 0, &NativeType::Int);
    MessageIdentifier scriptPing("Ping", 1, &NativeType::Int, "PingFlags");
    MessageIdentifier other("Aardvark", 8);
    MessageRegistry registry(kMemTempAlloc);
    registry.push_back(&intPing);
    registry.push_back(&floatPing);
    registry.push_back(&optionPing);
    registry.push_back(&scriptPing);
    registry.push_back(&other);

    LogCapture log;
    MessageHandler handler;
    handler.Initialize(&NativeType::Object, registry);
    const std::string definitions = "There are conflicting definitions of the message: Ping. The parameter of one message has to be the same across all definitions of that message.";
    const std::vector<std::string> expected = {definitions, "There are conflicting options of the message: Ping", definitions};
    EXPECT_EQ(log.Messages(), expected);

    EXPECT_EQ(other.messageID, 0);
    std::vector<int> ids = {intPing.messageID, floatPing.messageID, optionPing.messageID, scriptPing.messageID};
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<int>{1, 2, 3, 4}));
}

namespace
{
std::vector<std::string> g_Calls;

void ComponentAdded(Object*, int, MessageArgument&) { g_Calls.push_back("component:added"); }
void TransformAdded(Object*, int, MessageArgument&) { g_Calls.push_back("transform:added"); }
void ComponentRemoved(Object*, int, MessageArgument&) { g_Calls.push_back("component:removed"); }
void ScriptGeneral(Object*, int id, MessageArgument&) { g_Calls.push_back("script:" + std::to_string(id)); }
bool ScriptCanHandle(Object*, int, MessageArgument&, const MessageIdentifier& identifier)
{
    return std::string(identifier.messageName) == "OnApplicationQuit";
}

// A handler table over the engine's classes and messages, built fresh for each test.
class MessageHandlerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_Calls.clear();
        m_Handler.Initialize(&NativeType::Object, *GetMessageRegistry());
    }
    void Send(const TypeRecord* type, const MessageIdentifier& message)
    {
        MessageArgument arg;
        if (m_Handler.ClassHandlesMessage(type->typeIndex, message))
            m_Handler.DispatchMessage(nullptr, type->typeIndex, message.messageID, arg);
    }
    MessageHandler m_Handler;
};
} // namespace

TEST_F(MessageHandlerTest, HandlersAreInheritedAndOverriddenPerMessage)
{
    m_Handler.SetMessageHandler(&NativeType::Component, kOnDidAddComponent, &ComponentAdded, &NativeType::Component);
    m_Handler.SetMessageHandler(&NativeType::Component, kOnDidRemoveComponent, &ComponentRemoved, &NativeType::Component);
    m_Handler.SetMessageHandler(&NativeType::Transform, kOnDidAddComponent, &TransformAdded, &NativeType::Component);
    m_Handler.BuildSupportTable();
    EXPECT_EQ(m_Handler.GetClassCount(), 118u);
    EXPECT_EQ(m_Handler.GetMessageCount(), 62u);

    Send(&NativeType::RectTransform, kOnDidAddComponent);    // nearest ancestor: Transform
    Send(&NativeType::RectTransform, kOnDidRemoveComponent); // inherited from Component
    Send(&NativeType::Camera, kOnDidAddComponent);           // Behaviour inherits Component's
    Send(&NativeType::GameObject, kOnDidAddComponent);       // not a component: nothing
    Send(&NativeType::Transform, kOnLayersChanged);          // nobody handles it
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"transform:added", "component:removed", "component:added"}));
    EXPECT_FALSE(m_Handler.ClassHandlesMessage(NativeType::Int.typeIndex, kOnDidAddComponent));
}

TEST_F(MessageHandlerTest, ScriptClassesReceiveOnlyScriptMessages)
{
    m_Handler.SetMessageHandler(&NativeType::Behaviour, kOnDidAddComponent, &ComponentAdded, &NativeType::Component);
    m_Handler.SetGeneralMessageHandler(&NativeType::MonoBehaviour, &ScriptGeneral, &ScriptCanHandle);
    m_Handler.BuildSupportTable();

    EXPECT_TRUE(m_Handler.ClassHandlesMessage(NativeType::MonoBehaviour.typeIndex, kOnApplicationQuit));
    EXPECT_TRUE(m_Handler.ClassHandlesMessage(NativeType::MonoBehaviour.typeIndex, kOnCollisionEnter2D));
    EXPECT_FALSE(m_Handler.ClassHandlesMessage(NativeType::MonoBehaviour.typeIndex, kOnLayersChanged));
    // A specific handler inherited from Behaviour still wins over the general one.
    EXPECT_TRUE(m_Handler.ClassHandlesMessage(NativeType::MonoBehaviour.typeIndex, kOnDidAddComponent));
    EXPECT_FALSE(m_Handler.ClassHandlesMessage(NativeType::Camera.typeIndex, kOnApplicationQuit));

    EXPECT_TRUE(m_Handler.ReceiverHandlesMessage(nullptr, NativeType::MonoBehaviour.typeIndex, kOnApplicationQuit));
    EXPECT_FALSE(m_Handler.ReceiverHandlesMessage(nullptr, NativeType::MonoBehaviour.typeIndex, kOnBecameVisible));
    EXPECT_TRUE(m_Handler.ReceiverHandlesMessage(nullptr, NativeType::MonoBehaviour.typeIndex, kOnDidAddComponent));

    Send(&NativeType::MonoBehaviour, kOnApplicationQuit);
    Send(&NativeType::MonoBehaviour, kOnDidAddComponent);
    EXPECT_EQ(g_Calls, (std::vector<std::string>{"script:" + std::to_string(kOnApplicationQuit.messageID), "component:added"}));
}

TEST_F(MessageHandlerTest, MismatchedParameterTypeIsRefused)
{
    LogCapture log;
    m_Handler.SetMessageHandler(&NativeType::ParticleSystem, kOnParticleCollision, &ComponentAdded, &NativeType::Component);
    m_Handler.SetMessageHandler(&NativeType::Transform, kOnParticleTrigger, &ComponentAdded, &NativeType::Component);
    m_Handler.SetMessageHandler(&NativeType::Camera, kOnTriggerEnter, &ComponentAdded, nullptr); // null: any
    m_Handler.BuildSupportTable();

    EXPECT_FALSE(m_Handler.ClassHandlesMessage(NativeType::ParticleSystem.typeIndex, kOnParticleCollision));
    EXPECT_FALSE(m_Handler.ClassHandlesMessage(NativeType::Transform.typeIndex, kOnParticleTrigger));
    EXPECT_TRUE(m_Handler.ClassHandlesMessage(NativeType::Camera.typeIndex, kOnTriggerEnter));
    EXPECT_TRUE(log.Contains("The message: OnParticleCollision in the class with type index: " +
                             std::to_string(NativeType::ParticleSystem.typeIndex) +
                             " uses a parameter type that is different from the message's parameter type: Component != GameObject."));
    EXPECT_TRUE(log.Contains("The message: OnParticleTrigger in the class with type index: " +
                             std::to_string(NativeType::Transform.typeIndex) +
                             " uses a parameter type that is different from the message's parameter type: Component != null."));
}

TEST_F(MessageHandlerTest, HandlersRegisteredAfterTheBuildAreNotSeenByTheMatrix)
{
    m_Handler.BuildSupportTable();
    m_Handler.SetMessageHandler(&NativeType::Transform, kOnLayersChanged, &ComponentAdded, nullptr);
    EXPECT_FALSE(m_Handler.ClassHandlesMessage(NativeType::Transform.typeIndex, kOnLayersChanged));
    m_Handler.Cleanup();
    EXPECT_EQ(m_Handler.GetClassCount(), 0u);
    EXPECT_FALSE(m_Handler.ClassHandlesMessage(NativeType::Transform.typeIndex, kOnLayersChanged));
}

TEST(Messages, ArgumentsCarryTheirType)
{
    MessageArgument i = MessageArgument::FromInt(-7);
    MessageArgument f = MessageArgument::FromFloat(0.5f);
    MessageArgument b = MessageArgument::FromBool(true);
    EXPECT_EQ(i.type, &NativeType::Int);
    EXPECT_EQ(i.data.intValue, -7);
    EXPECT_EQ(f.data.floatValue, 0.5f);
    EXPECT_TRUE(b.data.boolValue);
    EXPECT_EQ(b.scriptingObject, nullptr);
}
