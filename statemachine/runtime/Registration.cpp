// The runtime's script classes, registered once under the "StateKit" module: the stored records
// with their fields in declaration order (the engine's script serialization fills them), the
// components with the engine messages each one declares, and the entry points scripts call.

#include <mutex>

#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "platform/managed/Registration.h"
#include "platform/managed/Runtime.h"
#include "statemachine/runtime/FsmActionShape.h"
#include "statemachine/runtime/FsmAttributes.h"
#include "statemachine/runtime/FsmGlobals.h"
#include "statemachine/runtime/StateKitGUI.h"
#include "statemachine/runtime/StateKitFSM.h"

namespace StateKit
{
namespace
{
using Managed::DefineClass;
using Managed::Image;

void RegisterVariables(Image* image)
{
    Managed::DefineEnum<FsmVariableType>(image, kStateKitNamespace, "FsmVariableType")
        .Value("Unknown", FsmVariableType::Unknown).Value("Float", FsmVariableType::Float).Value("Int", FsmVariableType::Int)
        .Value("Bool", FsmVariableType::Bool).Value("GameObject", FsmVariableType::GameObject)
        .Value("String", FsmVariableType::String).Value("Vector2", FsmVariableType::Vector2)
        .Value("Vector3", FsmVariableType::Vector3).Value("Color", FsmVariableType::Color).Value("Rect", FsmVariableType::Rect)
        .Value("Material", FsmVariableType::Material).Value("Texture", FsmVariableType::Texture)
        .Value("Quaternion", FsmVariableType::Quaternion).Value("Object", FsmVariableType::Object)
        .Value("Array", FsmVariableType::Array).Value("Enum", FsmVariableType::Enum);
    Managed::DefineEnum<FsmDefaultEnum>(image, kStateKitNamespace, "FsmDefaultEnum").Value("None", FsmDefaultEnum::None);

    DefineClass<NamedVariable>(image, kStateKitNamespace, "NamedVariable")
        .Serializable()
        .Field("useVariable", &NamedVariable::m_UseVariable)
        .Field("name", &NamedVariable::m_Name)
        .Field("tooltip", &NamedVariable::m_Tooltip)
        .Field("exposed", &NamedVariable::m_Exposed)
        .Field("secondFlag", &NamedVariable::m_SecondFlag)
        .Method("get_IsNone", &NamedVariable::IsNone)
        .Method("get_UsesVariable", &NamedVariable::UsesVariable);
    DefineClass<FsmFloatVariable>(image, kStateKitNamespace, "FsmFloatVariable").Serializable()
        .Field("value", &FsmFloatVariable::m_Value)
        .Method("get_Value", &FsmFloatVariable::get_Value).Method("set_Value", &FsmFloatVariable::set_Value);
    DefineClass<FsmIntVariable>(image, kStateKitNamespace, "FsmIntVariable").Serializable()
        .Field("value", &FsmIntVariable::m_Value)
        .Method("get_Value", &FsmIntVariable::get_Value).Method("set_Value", &FsmIntVariable::set_Value);
    DefineClass<FsmBoolVariable>(image, kStateKitNamespace, "FsmBoolVariable").Serializable()
        .Field("value", &FsmBoolVariable::m_Value)
        .Method("get_Value", &FsmBoolVariable::get_Value).Method("set_Value", &FsmBoolVariable::set_Value);
    DefineClass<FsmStringVariable>(image, kStateKitNamespace, "FsmStringVariable").Serializable()
        .Field("value", &FsmStringVariable::m_Value)
        .Method("get_Value", &FsmStringVariable::get_Value).Method("set_Value", &FsmStringVariable::set_Value);
    DefineClass<FsmGameObjectVariable>(image, kStateKitNamespace, "FsmGameObjectVariable").Serializable()
        .Field("value", &FsmGameObjectVariable::m_Value)
        .Method("get_Value", &FsmGameObjectVariable::get_Value).Method("set_Value", &FsmGameObjectVariable::set_Value);
    DefineClass<FsmVector2Variable>(image, kStateKitNamespace, "FsmVector2Variable").Serializable()
        .Field("value", &FsmVector2Variable::m_Value);
    DefineClass<FsmVector3Variable>(image, kStateKitNamespace, "FsmVector3Variable").Serializable()
        .Field("value", &FsmVector3Variable::m_Value);
    DefineClass<FsmColorVariable>(image, kStateKitNamespace, "FsmColorVariable").Serializable()
        .Field("value", &FsmColorVariable::m_Value);
    DefineClass<FsmRectVariable>(image, kStateKitNamespace, "FsmRectVariable").Serializable()
        .Field("value", &FsmRectVariable::m_Value);
    DefineClass<FsmQuaternionVariable>(image, kStateKitNamespace, "FsmQuaternionVariable").Serializable()
        .Field("value", &FsmQuaternionVariable::m_Value);
    DefineClass<FsmObjectVariable>(image, kStateKitNamespace, "FsmObjectVariable").Serializable()
        .Field("typeName", &FsmObjectVariable::m_TypeName)
        .Field("value", &FsmObjectVariable::m_Value);
    DefineClass<FsmMaterialVariable>(image, kStateKitNamespace, "FsmMaterialVariable").Serializable();
    DefineClass<FsmTextureVariable>(image, kStateKitNamespace, "FsmTextureVariable").Serializable();
    DefineClass<FsmEnumVariable>(image, kStateKitNamespace, "FsmEnumVariable").Serializable()
        .Field("enumTypeName", &FsmEnumVariable::m_EnumTypeName)
        .Field("intValue", &FsmEnumVariable::m_IntValue);
    DefineClass<FsmArray>(image, kStateKitNamespace, "FsmArray").Serializable()
        .Field("elementType", &FsmArray::m_ElementType)
        .Field("objectTypeName", &FsmArray::m_ObjectTypeName)
        .Field("floatValues", &FsmArray::m_FloatStore)
        .Field("intValues", &FsmArray::m_IntStore)
        .Field("boolValues", &FsmArray::m_BoolStore)
        .Field("stringValues", &FsmArray::m_StringStore)
        .Field("vector4Values", &FsmArray::m_VectorStore)
        .Field("objectReferences", &FsmArray::m_ObjectStore);
    DefineClass<FsmAnyValue>(image, kStateKitNamespace, "FsmAnyValue").Serializable()
        .Field("boundName", &FsmAnyValue::m_BoundName)
        .Field("typeName", &FsmAnyValue::m_TypeName)
        .Field("isBound", &FsmAnyValue::m_IsBound)
        .Field("kind", &FsmAnyValue::m_Kind)
        .Field("floatStore", &FsmAnyValue::m_FloatStore)
        .Field("intStore", &FsmAnyValue::m_IntStore)
        .Field("boolStore", &FsmAnyValue::m_BoolStore)
        .Field("stringStore", &FsmAnyValue::m_StringStore)
        .Field("vectorStore", &FsmAnyValue::m_VectorStore)
        .Field("objectStore", &FsmAnyValue::m_ObjectStore)
        .Field("arrayStore", &FsmAnyValue::m_ArrayStore);
    DefineClass<FsmVariableOverride>(image, kStateKitNamespace, "FsmVariableOverride").Serializable()
        .Field("variable", &FsmVariableOverride::m_Variable)
        .Field("value", &FsmVariableOverride::m_Value)
        .Field("marked", &FsmVariableOverride::m_Marked);
    DefineClass<FsmCallArguments>(image, kStateKitNamespace, "FsmCallArguments").Serializable()
        .Field("functionName", &FsmCallArguments::m_FunctionName)
        .Field("parameterType", &FsmCallArguments::m_ParameterTypeName)
        .Field("boolParameter", &FsmCallArguments::m_BoolParameter)
        .Field("floatParameter", &FsmCallArguments::m_FloatParameter)
        .Field("intParameter", &FsmCallArguments::m_IntParameter)
        .Field("gameObjectParameter", &FsmCallArguments::m_GameObjectParameter)
        .Field("objectParameter", &FsmCallArguments::m_ObjectParameter)
        .Field("stringParameter", &FsmCallArguments::m_StringParameter)
        .Field("vector2Parameter", &FsmCallArguments::m_Vector2Parameter)
        .Field("vector3Parameter", &FsmCallArguments::m_Vector3Parameter)
        .Field("rectParameter", &FsmCallArguments::m_RectParameter)
        .Field("quaternionParameter", &FsmCallArguments::m_QuaternionParameter)
        .Field("materialParameter", &FsmCallArguments::m_MaterialParameter)
        .Field("textureParameter", &FsmCallArguments::m_TextureParameter)
        .Field("colorParameter", &FsmCallArguments::m_ColorParameter)
        .Field("enumParameter", &FsmCallArguments::m_EnumParameter)
        .Field("arrayParameter", &FsmCallArguments::m_ArrayParameter);
    Managed::DefineEnum<FsmLayoutOptionKind>(image, kStateKitNamespace, "FsmLayoutOptionKind")
        .Value("Width", FsmLayoutOptionKind::Width).Value("Height", FsmLayoutOptionKind::Height)
        .Value("MinWidth", FsmLayoutOptionKind::MinWidth).Value("MaxWidth", FsmLayoutOptionKind::MaxWidth)
        .Value("MinHeight", FsmLayoutOptionKind::MinHeight).Value("MaxHeight", FsmLayoutOptionKind::MaxHeight)
        .Value("ExpandWidth", FsmLayoutOptionKind::ExpandWidth).Value("ExpandHeight", FsmLayoutOptionKind::ExpandHeight);
    DefineClass<GUILayoutOption>(image, kStateKitNamespace, "GUILayoutOption");
    DefineClass<FsmLayoutOption>(image, kStateKitNamespace, "FsmLayoutOption").Serializable()
        .Field("option", &FsmLayoutOption::m_Kind)
        .Field("floatParam", &FsmLayoutOption::m_FloatValue)
        .Field("boolParam", &FsmLayoutOption::m_BoolValue);
    DefineClass<FsmAnimationCurveValue>(image, kStateKitNamespace, "FsmAnimationCurveValue").Serializable()
        .Field("curve", &FsmAnimationCurveValue::m_Curve);
    DefineClass<FsmPropertyBinding>(image, kStateKitNamespace, "FsmPropertyBinding").Serializable()
        .Field("TargetObject", &FsmPropertyBinding::m_TargetObject)
        .Field("targetTypeName", &FsmPropertyBinding::m_TargetTypeName)
        .Field("propertyPath", &FsmPropertyBinding::m_PropertyPath)
        .Field("BoolParameter", &FsmPropertyBinding::m_BoolParameter)
        .Field("FloatParameter", &FsmPropertyBinding::m_FloatParameter)
        .Field("IntParameter", &FsmPropertyBinding::m_IntParameter)
        .Field("GameObjectParameter", &FsmPropertyBinding::m_GameObjectParameter)
        .Field("StringParameter", &FsmPropertyBinding::m_StringParameter)
        .Field("Vector2Parameter", &FsmPropertyBinding::m_Vector2Parameter)
        .Field("Vector3Parameter", &FsmPropertyBinding::m_Vector3Parameter)
        .Field("RectParameter", &FsmPropertyBinding::m_RectParameter)
        .Field("QuaternionParameter", &FsmPropertyBinding::m_QuaternionParameter)
        .Field("ObjectParameter", &FsmPropertyBinding::m_ObjectParameter)
        .Field("MaterialParameter", &FsmPropertyBinding::m_MaterialParameter)
        .Field("TextureParameter", &FsmPropertyBinding::m_TextureParameter)
        .Field("ColorParameter", &FsmPropertyBinding::m_ColorParameter)
        .Field("EnumParameter", &FsmPropertyBinding::m_EnumParameter)
        .Field("ArrayParameter", &FsmPropertyBinding::m_ArrayParameter)
        .Field("setMode", &FsmPropertyBinding::m_SetMode);
    DefineClass<FsmVariables>(image, kStateKitNamespace, "FsmVariables").Serializable()
        .Field("floatVariables", &FsmVariables::m_FloatVariables)
        .Field("intVariables", &FsmVariables::m_IntVariables)
        .Field("boolVariables", &FsmVariables::m_BoolVariables)
        .Field("stringVariables", &FsmVariables::m_StringVariables)
        .Field("vector2Variables", &FsmVariables::m_Vector2Variables)
        .Field("vector3Variables", &FsmVariables::m_Vector3Variables)
        .Field("colorVariables", &FsmVariables::m_ColorVariables)
        .Field("rectVariables", &FsmVariables::m_RectVariables)
        .Field("quaternionVariables", &FsmVariables::m_QuaternionVariables)
        .Field("gameObjectVariables", &FsmVariables::m_GameObjectVariables)
        .Field("objectVariables", &FsmVariables::m_ObjectVariables)
        .Field("materialVariables", &FsmVariables::m_MaterialVariables)
        .Field("textureVariables", &FsmVariables::m_TextureVariables)
        .Field("arrayVariables", &FsmVariables::m_ArrayVariables)
        .Field("enumVariables", &FsmVariables::m_EnumVariables)
        .Field("categories", &FsmVariables::m_Categories)
        .Field("categoryIds", &FsmVariables::m_CategoryIds);
}

void RegisterMachine(Image* image)
{
    DefineClass<FsmEvent>(image, kStateKitNamespace, "FsmEvent").Serializable()
        .Field("name", &FsmEvent::m_Name)
        .Field("isSystemEvent", &FsmEvent::m_IsSystemEvent)
        .Field("isGlobal", &FsmEvent::m_IsGlobal)
        .Method("get_Name", &FsmEvent::get_Name);
    DefineClass<FsmTransition>(image, kStateKitNamespace, "FsmTransition").Serializable()
        .Field("fsmEvent", &FsmTransition::m_FsmEvent)
        .Field("toState", &FsmTransition::m_ToState)
        .Field("linkStyle", &FsmTransition::m_LinkStyle)
        .Field("linkConstraint", &FsmTransition::m_LinkConstraint)
        .Field("colorIndex", &FsmTransition::m_ColorIndex);
    DefineClass<FsmOwnerDefault>(image, kStateKitNamespace, "FsmOwnerDefault").Serializable()
        .Field("ownerOption", &FsmOwnerDefault::m_OwnerOption)
        .Field("gameObject", &FsmOwnerDefault::m_GameObject);
    DefineClass<FsmEventTarget>(image, kStateKitNamespace, "FsmEventTarget").Serializable()
        .Field("kind", &FsmEventTarget::m_Kind)
        .Field("excludeSelf", &FsmEventTarget::m_ExcludeSelf)
        .Field("gameObject", &FsmEventTarget::m_GameObject)
        .Field("machineName", &FsmEventTarget::m_MachineName)
        .Field("sendToChildren", &FsmEventTarget::m_SendToChildren)
        .Field("component", &FsmEventTarget::m_Component);
    Managed::DefineEnum<FsmEventTargetKind>(image, kStateKitNamespace, "FsmEventTargetKind")
        .Value("Self", FsmEventTargetKind::Self).Value("GameObject", FsmEventTargetKind::GameObject)
        .Value("NamedMachineOnGameObject", FsmEventTargetKind::NamedMachineOnGameObject)
        .Value("MachineComponent", FsmEventTargetKind::MachineComponent)
        .Value("BroadcastAll", FsmEventTargetKind::BroadcastAll).Value("Host", FsmEventTargetKind::Host)
        .Value("SubMachines", FsmEventTargetKind::SubMachines);
    DefineClass<FsmEventData>(image, kStateKitNamespace, "FsmEventData");
    DefineClass<FsmDelayedEvent>(image, kStateKitNamespace, "FsmDelayedEvent");
    // The stored kinds and the record, its fields in stored order (lowerCamel names).
    Managed::DefineEnum<FsmParamKind>(image, kStateKitNamespace, "FsmParamKind")
        .Value("Integer", FsmParamKind::Integer)
        .Value("Boolean", FsmParamKind::Boolean)
        .Value("Float", FsmParamKind::Float)
        .Value("String", FsmParamKind::String)
        .Value("Color", FsmParamKind::Color)
        .Value("ObjectReference", FsmParamKind::ObjectReference)
        .Value("Reserved6", FsmParamKind::Reserved6)
        .Value("Enum", FsmParamKind::Enum)
        .Value("Vector2", FsmParamKind::Vector2)
        .Value("Vector3", FsmParamKind::Vector3)
        .Value("Vector4", FsmParamKind::Vector4)
        .Value("Rect", FsmParamKind::Rect)
        .Value("Array", FsmParamKind::Array)
        .Value("None", FsmParamKind::None)
        .Value("Reserved14", FsmParamKind::Reserved14)
        .Value("FloatVariable", FsmParamKind::FloatVariable)
        .Value("IntVariable", FsmParamKind::IntVariable)
        .Value("BoolVariable", FsmParamKind::BoolVariable)
        .Value("StringVariable", FsmParamKind::StringVariable)
        .Value("GameObjectVariable", FsmParamKind::GameObjectVariable)
        .Value("OwnerDefault", FsmParamKind::OwnerDefault)
        .Value("CallArguments", FsmParamKind::CallArguments)
        .Value("AnimationCurve", FsmParamKind::AnimationCurve)
        .Value("Event", FsmParamKind::Event)
        .Value("ObjectVariable", FsmParamKind::ObjectVariable)
        .Value("ColorVariable", FsmParamKind::ColorVariable)
        .Value("Unsupported", FsmParamKind::Unsupported)
        .Value("GameObject", FsmParamKind::GameObject)
        .Value("Vector3Variable", FsmParamKind::Vector3Variable)
        .Value("LayoutOption", FsmParamKind::LayoutOption)
        .Value("RectVariable", FsmParamKind::RectVariable)
        .Value("EventTarget", FsmParamKind::EventTarget)
        .Value("MaterialVariable", FsmParamKind::MaterialVariable)
        .Value("TextureVariable", FsmParamKind::TextureVariable)
        .Value("Quaternion", FsmParamKind::Quaternion)
        .Value("QuaternionVariable", FsmParamKind::QuaternionVariable)
        .Value("PropertyBinding", FsmParamKind::PropertyBinding)
        .Value("Vector2Variable", FsmParamKind::Vector2Variable)
        .Value("TemplateRunner", FsmParamKind::TemplateRunner)
        .Value("AnyValue", FsmParamKind::AnyValue)
        .Value("CustomType", FsmParamKind::CustomType)
        .Value("ArrayVariable", FsmParamKind::ArrayVariable)
        .Value("EnumVariable", FsmParamKind::EnumVariable);
    DefineClass<FsmActionData>(image, kStateKitNamespace, "FsmActionData").Serializable()
        .Field("actionTypeNames", &FsmActionData::m_ActionTypeNames)
        .Field("actionDisplayNames", &FsmActionData::m_ActionDisplayNames)
        .Field("actionEnabled", &FsmActionData::m_ActionEnabled)
        .Field("actionPersistedFlags", &FsmActionData::m_ActionPersistedFlags)
        .Field("actionFirstParams", &FsmActionData::m_ActionFirstParams)
        .Field("actionLayoutHashes", &FsmActionData::m_ActionLayoutHashes)
        .Field("objectReferences", &FsmActionData::m_ObjectReferences)
        .Field("gameObjectVariables", &FsmActionData::m_GameObjectVariables)
        .Field("ownerDefaults", &FsmActionData::m_OwnerDefaults)
        .Field("animationCurves", &FsmActionData::m_AnimationCurves)
        .Field("callArguments", &FsmActionData::m_CallArguments)
        .Field("templateRunners", &FsmActionData::m_TemplateRunners)
        .Field("eventTargets", &FsmActionData::m_EventTargets)
        .Field("propertyBindings", &FsmActionData::m_PropertyBindings)
        .Field("layoutOptions", &FsmActionData::m_LayoutOptions)
        .Field("stringVariables", &FsmActionData::m_StringVariables)
        .Field("objectVariables", &FsmActionData::m_ObjectVariables)
        .Field("anyValues", &FsmActionData::m_AnyValues)
        .Field("arrayVariables", &FsmActionData::m_ArrayVariables)
        .Field("enumVariables", &FsmActionData::m_EnumVariables)
        .Field("floatVariables", &FsmActionData::m_FloatVariables)
        .Field("intVariables", &FsmActionData::m_IntVariables)
        .Field("boolVariables", &FsmActionData::m_BoolVariables)
        .Field("vector2Variables", &FsmActionData::m_Vector2Variables)
        .Field("vector3Variables", &FsmActionData::m_Vector3Variables)
        .Field("colorVariables", &FsmActionData::m_ColorVariables)
        .Field("rectVariables", &FsmActionData::m_RectVariables)
        .Field("quaternionVariables", &FsmActionData::m_QuaternionVariables)
        .Field("stringValues", &FsmActionData::m_StringValues)
        .Field("byteStore", &FsmActionData::m_ByteStore)
        .Field("arrayLengths", &FsmActionData::m_ArrayLengths)
        .Field("arrayElementTypeNames", &FsmActionData::m_ArrayElementTypeNames)
        .Field("nestedFieldCounts", &FsmActionData::m_NestedFieldCounts)
        .Field("nestedClassNames", &FsmActionData::m_NestedClassNames)
        .Field("paramKinds", &FsmActionData::m_ParamKinds)
        .Field("paramFieldNames", &FsmActionData::m_ParamFieldNames)
        .Field("paramValuePositions", &FsmActionData::m_ParamValuePositions)
        .Field("paramByteCounts", &FsmActionData::m_ParamByteCounts);
    DefineClass<FsmObjectTypeAttribute>(image, kStateKitNamespace, "FsmObjectTypeAttribute");
    DefineClass<FsmAction>(image, kStateKitNamespace, "FsmAction").Abstract();
    DefineClass<FsmMissingAction>(image, kStateKitNamespace, "FsmMissingAction")
        .Attribute(FsmTooltipAttribute::Make("Placeholder for a missing action.\n\nUsually generated when the editor can't load "
                                             "an action, e.g., if the script was deleted, but can also be used as a TODO note."))
        .Field("actionName", &FsmMissingAction::m_ActionName)
        .FieldAttribute(&Managed::ManagedClassOf<FsmTooltipAttribute>::Get, FsmTooltipAttribute::Make("The name of the missing action."));
    DefineClass<FsmActionReport>(image, kStateKitNamespace, "FsmActionReport");
    DefineClass<FsmState>(image, kStateKitNamespace, "FsmState").Serializable()
        .Field("name", &FsmState::m_Name)
        .Field("description", &FsmState::m_Description)
        .Field("colourIndex", &FsmState::m_ColourIndex)
        .Field("position", &FsmState::m_Position)
        .Field("breakpoint", &FsmState::m_Breakpoint)
        .Field("runInSequence", &FsmState::m_RunInSequence)
        .Field("transitions", &FsmState::m_Transitions)
        .Field("actionData", &FsmState::m_ActionData)
        .Method("get_Name", &FsmState::get_Name);
    DefineClass<FsmLogEntry>(image, kStateKitNamespace, "FsmLogEntry");
    DefineClass<FsmLog>(image, kStateKitNamespace, "FsmLog");
    DefineClass<Fsm>(image, kStateKitNamespace, "Fsm").Serializable()
        .Field("dataVersion", &Fsm::m_DataVersion)
        .Field("owner", &Fsm::m_Owner)
        .Field("name", &Fsm::m_Name)
        .Field("startState", &Fsm::m_StartState)
        .Field("states", &Fsm::m_States)
        .Field("events", &Fsm::m_Events)
        .Field("globalTransitions", &Fsm::m_GlobalTransitions)
        .Field("variables", &Fsm::m_Variables)
        .Field("description", &Fsm::m_Description)
        .Field("extraText", &Fsm::m_ExtraText)
        .Field("showStateLabel", &Fsm::m_ShowStateLabel)
        .Field("loopLimitOverride", &Fsm::m_LoopLimitOverride)
        .Field("noteText", &Fsm::m_NoteText)
        .Field("editLockKey", &Fsm::m_EditLockKey)
        .Field("editLocked", &Fsm::m_EditLocked)
        .Field("manualUpdate", &Fsm::m_ManualUpdate)
        .Field("keepDelayedEventsOnExit", &Fsm::m_KeepDelayedEventsOnExit)
        .Field("preprocessed", &Fsm::m_Preprocessed)
        .Field("listedEvents", &Fsm::m_ListedEvents)
        .Field("restartOnEnable", &Fsm::m_RestartOnEnable)
        .Field("logVariableSnapshots", &Fsm::m_LogVariableSnapshots)
        .Field("enableBreakpoints", &Fsm::m_EnableBreakpoints)
        .Field("authoringBits", &Fsm::m_AuthoringBits)
        .Field("activeStateName", &Fsm::m_ActiveStateName)
        .Method("Event", &Fsm::Event)
        .Method("SetState", &Fsm::SetState)
        .Method("get_ActiveStateName", &Fsm::get_ActiveStateName)
        .Method("get_Variables", &Fsm::get_Variables);
}

template<class H>
Managed::ClassBuilder<H> Handler(Image* image, const char* name)
{
    return DefineClass<H>(image, kStateKitNamespace, name);
}

void RegisterComponents(Image* image)
{
    DefineClass<FsmTemplate>(image, kStateKitNamespace, "FsmTemplate")
        .Field("category", &FsmTemplate::m_Category)
        .Field("machine", &FsmTemplate::m_Machine)
        .Method("OnEnable", &FsmTemplate::OnEnable);
    DefineClass<FsmTemplateRunner>(image, kStateKitNamespace, "FsmTemplateRunner").Serializable()
        .Field("fsmTemplate", &FsmTemplateRunner::m_Template)
        .Field("fsmVarOverrides", &FsmTemplateRunner::m_Overrides);
    DefineClass<FsmGlobals>(image, kStateKitNamespace, "FsmGlobals")
        .Field("variables", &FsmGlobals::m_Variables)
        .Field("events", &FsmGlobals::m_Events);
    DefineClass<StateKitPrefs>(image, kStateKitNamespace, "StateKitPrefs")
        .Field("LogPerformanceWarnings", &StateKitPrefs::m_LogPerformanceWarnings)
        .Field("ShowEventHandlerComponents", &StateKitPrefs::m_ShowEventHandlerComponents)
        .Field("Colors", &StateKitPrefs::m_Colors)
        .Field("ColorNames", &StateKitPrefs::m_ColorNames)
        .Field("ExtraColor1", &StateKitPrefs::m_ExtraColor1)
        .Field("ExtraColor2", &StateKitPrefs::m_ExtraColor2);

    auto component = DefineClass<StateKitFSM>(image, kStateKitNamespace, "StateKitFSM");
    // The engine runs the two serialization callbacks of classes that implement its interface.
    if (const Managed::Image* core = Managed::OpenAssembly(kCoreModuleAssembly))
        if (const Managed::Class* receiver = core->FindClass("VivovEngine", "ISerializationCallbackReceiver"))
            component.Implements(receiver);
    component
        .Field("fsm", &StateKitFSM::m_Fsm)
        .Field("fsmTemplate", &StateKitFSM::m_FsmTemplate)
        .Field("eventHandlersAdded", &StateKitFSM::m_EventHandlersAdded)
        .Method("Awake", &StateKitFSM::Awake)
        .Method("OnEnable", &StateKitFSM::OnEnable)
        .Method("Start", &StateKitFSM::Start)
        .Method("Update", &StateKitFSM::Update)
        .Method("OnDisable", &StateKitFSM::OnDisable)
        .Method("OnDestroy", &StateKitFSM::OnDestroy)
        .Method("OnApplicationQuit", &StateKitFSM::OnApplicationQuit)
        .Method("OnBecameVisible", &StateKitFSM::OnBecameVisible)
        .Method("OnBecameInvisible", &StateKitFSM::OnBecameInvisible)
        .Method("OnAfterDeserialize", &StateKitFSM::OnAfterDeserialize)
        .Method("OnBeforeSerialize", &StateKitFSM::OnBeforeSerialize)
        .Method("Reset", &StateKitFSM::Reset)
        .Method("get_Fsm", &StateKitFSM::get_Fsm)
        .Method("get_FsmVariables", &StateKitFSM::get_FsmVariables)
        .Method("get_ActiveStateName", &StateKitFSM::get_ActiveStateName)
        .Method("SendEvent", static_cast<void (StateKitFSM::*)(Managed::String*)>(&StateKitFSM::SendEvent))
        .Method("SetState", &StateKitFSM::SetState)
        .Method(StateKitFSM::kCoroutineRunnerName, &StateKitFSM::RunCoroutine);

    DefineClass<FsmEventHandlerBase>(image, kStateKitNamespace, "FsmEventHandlerBase").Abstract();
    Handler<FsmAnimatorIKHandler>(image, "FsmAnimatorIKHandler").Method("OnAnimatorIK", &FsmAnimatorIKHandler::OnAnimatorIK);
    Handler<FsmAnimatorMoveHandler>(image, "FsmAnimatorMoveHandler").Method("OnAnimatorMove", &FsmAnimatorMoveHandler::OnAnimatorMove);
    Handler<FsmApplicationEventsHandler>(image, "FsmApplicationEventsHandler")
        .Method("OnApplicationFocus", &FsmApplicationEventsHandler::OnApplicationFocus)
        .Method("OnApplicationPause", &FsmApplicationEventsHandler::OnApplicationPause);
    Handler<FsmCollisionEnterHandler>(image, "FsmCollisionEnterHandler").Method("OnCollisionEnter", &FsmCollisionEnterHandler::OnCollisionEnter);
    Handler<FsmCollisionEnter2DHandler>(image, "FsmCollisionEnter2DHandler")
        .Method("OnCollisionEnter2D", &FsmCollisionEnter2DHandler::OnCollisionEnter2D);
    Handler<FsmCollisionExitHandler>(image, "FsmCollisionExitHandler").Method("OnCollisionExit", &FsmCollisionExitHandler::OnCollisionExit);
    Handler<FsmCollisionExit2DHandler>(image, "FsmCollisionExit2DHandler")
        .Method("OnCollisionExit2D", &FsmCollisionExit2DHandler::OnCollisionExit2D);
    Handler<FsmCollisionStayHandler>(image, "FsmCollisionStayHandler").Method("OnCollisionStay", &FsmCollisionStayHandler::OnCollisionStay);
    Handler<FsmCollisionStay2DHandler>(image, "FsmCollisionStay2DHandler")
        .Method("OnCollisionStay2D", &FsmCollisionStay2DHandler::OnCollisionStay2D);
    Handler<FsmControllerColliderHitHandler>(image, "FsmControllerColliderHitHandler")
        .Method("OnControllerColliderHit", &FsmControllerColliderHitHandler::OnControllerColliderHit);
    Handler<FsmFixedUpdateHandler>(image, "FsmFixedUpdateHandler").Method("FixedUpdate", &FsmFixedUpdateHandler::FixedUpdate);
    Handler<FsmJointBreakHandler>(image, "FsmJointBreakHandler").Method("OnJointBreak", &FsmJointBreakHandler::OnJointBreak);
    Handler<FsmJointBreak2DHandler>(image, "FsmJointBreak2DHandler").Method("OnJointBreak2D", &FsmJointBreak2DHandler::OnJointBreak2D);
    Handler<FsmLateUpdateHandler>(image, "FsmLateUpdateHandler").Method("LateUpdate", &FsmLateUpdateHandler::LateUpdate);
    Handler<FsmMouseEventsHandler>(image, "FsmMouseEventsHandler")
        .Method("OnMouseEnter", &FsmMouseEventsHandler::OnMouseEnter)
        .Method("OnMouseDown", &FsmMouseEventsHandler::OnMouseDown)
        .Method("OnMouseUpAsButton", &FsmMouseEventsHandler::OnMouseUpAsButton)
        .Method("OnMouseUp", &FsmMouseEventsHandler::OnMouseUp)
        .Method("OnMouseExit", &FsmMouseEventsHandler::OnMouseExit)
        .Method("OnMouseDrag", &FsmMouseEventsHandler::OnMouseDrag)
        .Method("OnMouseOver", &FsmMouseEventsHandler::OnMouseOver);
    Handler<FsmParticleCollisionHandler>(image, "FsmParticleCollisionHandler")
        .Method("OnParticleCollision", &FsmParticleCollisionHandler::OnParticleCollision);
    Handler<FsmTriggerEnterHandler>(image, "FsmTriggerEnterHandler").Method("OnTriggerEnter", &FsmTriggerEnterHandler::OnTriggerEnter);
    Handler<FsmTriggerEnter2DHandler>(image, "FsmTriggerEnter2DHandler").Method("OnTriggerEnter2D", &FsmTriggerEnter2DHandler::OnTriggerEnter2D);
    Handler<FsmTriggerExitHandler>(image, "FsmTriggerExitHandler").Method("OnTriggerExit", &FsmTriggerExitHandler::OnTriggerExit);
    Handler<FsmTriggerExit2DHandler>(image, "FsmTriggerExit2DHandler").Method("OnTriggerExit2D", &FsmTriggerExit2DHandler::OnTriggerExit2D);
    Handler<FsmTriggerStayHandler>(image, "FsmTriggerStayHandler").Method("OnTriggerStay", &FsmTriggerStayHandler::OnTriggerStay);
    Handler<FsmTriggerStay2DHandler>(image, "FsmTriggerStay2DHandler").Method("OnTriggerStay2D", &FsmTriggerStay2DHandler::OnTriggerStay2D);
    DefineClass<StateKitGUI>(image, kStateKitNamespace, "StateKitGUI")
        .Field("LayoutPassOn", &StateKitGUI::m_LayoutPassOn)
        .Field("StateLabelsOn", &StateKitGUI::m_StateLabelsOn)
        .Field("StateLabelsInGame", &StateKitGUI::m_StateLabelsInGame)
        .Field("LabelsAtTextureElements", &StateKitGUI::m_LabelsAtTextureElements)
        .Field("LabelsAtTextElements", &StateKitGUI::m_LabelsAtTextElements)
        .Field("DistanceFilterOn", &StateKitGUI::m_DistanceFilterOn)
        .Field("LabelDistanceLimit", &StateKitGUI::m_LabelDistanceLimit)
        .Field("CursorControlOn", &StateKitGUI::m_CursorControlOn)
        .Field("LabelSize", &StateKitGUI::m_LabelSize)
        .Method("Awake", &StateKitGUI::Awake)
        .Method("OnDestroy", &StateKitGUI::OnDestroy)
        .Method("OnApplicationQuit", &StateKitGUI::OnApplicationQuit)
        .Method("OnGUI", &StateKitGUI::OnGUI);
    DefineClass<FsmOnGUIHandler>(image, kStateKitNamespace, "FsmOnGUIHandler")
        .Field("fsmComponent", &FsmOnGUIHandler::m_FsmComponent)
        .Method("Start", &FsmOnGUIHandler::Start)
        .Method("OnGUI", &FsmOnGUIHandler::OnGUI);
}
} // namespace

void RegisterStateMachineClasses()
{
    static std::once_flag s_Once;
    std::call_once(s_Once, [] {
        Managed::InitializeRuntime();
        Image* image = Managed::CreateImage(kStateKitAssembly);
        RegisterVariables(image);
        RegisterActionAttributes(image);
        RegisterMachine(image);
        RegisterComponents(image);
    });
}

} // namespace StateKit
