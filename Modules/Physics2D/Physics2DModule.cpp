// Registration of the 2D physics module: class bindings, transfers, message handlers, old field
// names, the module's start-up and shut-down, and the settings class's registration of the manager.

#include "Modules/Physics2D/Physics2DModule.h"

#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/AreaEffector2D.h"
#include "Modules/Physics2D/Joint2D.h"
#include "Modules/Physics2D/PlatformEffector2D.h"
#include "Modules/Physics2D/SurfaceEffector2D.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Mono/ScriptModuleHooks.h"
#include "Runtime/Scripting/StaticModules.h"
#include "serialization/ObjectTransferRegistration.h"
#include "serialization/TransferRegistries.h"

namespace
{
template<class T>
void Bind(TypeRecord& record, TypeCallbacks callbacks = {})
{
    NativeClassBinding binding;
    binding.factory = &ProduceNativeObject<T>;
    binding.size = sizeof(T);
    binding.callbacks = callbacks;
    BindNativeClass(record, binding);
}

void OnColliderLayersChanged(Object* receiver, int, MessageArgument&)
{
    static_cast<Collider2D*>(receiver)->RefilterShapes();
}

void OnRigidbodyLayersChanged(Object* receiver, int, MessageArgument&)
{
    static_cast<Rigidbody2D*>(receiver)->WakeBody();
}

// The sprite renderer's tiling message: its argument points at the new tiling data, or is null.
template<class T>
void OnSpriteTilingMessage(Object* receiver, int, MessageArgument& argument)
{
    static_cast<T*>(receiver)->OnSpriteTilingChanged(static_cast<const SpriteTilingProperty*>(argument.data.pointer));
}

void SettingsStaticInitialize()
{
    RegisterAllowedNameConversion("Physics2DSettings", "m_RaycastsHitTriggers", "m_QueriesHitTriggers");
    RegisterAllowedNameConversion("Physics2DSettings", "m_RaycastsStartInColliders", "m_QueriesStartInColliders");
    RegisterAllowedNameConversion("Physics2DSettings", "m_MinPenetrationForPenalty", "m_DefaultContactOffset");
    RegisterAllowedNameConversion("PolygonCollider2D", "m_Poly", "m_Points");
    RegisterAllowedNameConversionForDerived("Joint2D", "m_CollideConnected", "m_EnableCollision");
    RegisterAllowedNameConversion("AreaEffector2D", "m_ForceDirection", "m_ForceAngle");
    RegisterAllowedNameConversion("PlatformEffector2D", "m_OneWay", "m_UseOneWay");
    RegisterAllowedNameConversion("PlatformEffector2D", "m_SideFriction", "m_UseSideFriction");
    RegisterAllowedNameConversion("PlatformEffector2D", "m_SideBounce", "m_UseSideBounce");
    RegisterAllowedNameConversion("PlatformEffector2D", "m_SideAngleVariance", "m_SideArc");
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->Register();
    GetMessageHandler().SetMessageHandler(&NativeType::Collider2D, kOnLayersChanged, &OnColliderLayersChanged, nullptr);
    GetMessageHandler().SetMessageHandler(&NativeType::Rigidbody2D, kOnLayersChanged, &OnRigidbodyLayersChanged, nullptr);
    GetMessageHandler().SetMessageHandler(&NativeType::BoxCollider2D, kOnSpriteTilingPropertyChange,
                                          &OnSpriteTilingMessage<BoxCollider2D>, nullptr);
    GetMessageHandler().SetMessageHandler(&NativeType::PolygonCollider2D, kOnSpriteTilingPropertyChange,
                                          &OnSpriteTilingMessage<PolygonCollider2D>, nullptr);
    ScriptModuleHooks hooks = GetScriptModuleHooks();
    hooks.convertCollision2D = [](void* record) -> Scripting::ObjectPtr {
        PhysicsManager2D* manager = GetPhysicsManager2D();
        return manager != nullptr ? static_cast<Scripting::ObjectPtr>(manager->CreateCollision2D(*static_cast<ContactRecord2D*>(record)))
                                  : nullptr;
    };
    SetScriptModuleHooks(hooks);
}

void SettingsCleanup()
{
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->Unregister();
}
} // namespace

void BindPhysics2DClasses()
{
    TypeCallbacks settingsCallbacks;
    settingsCallbacks.staticInitialize = &SettingsStaticInitialize;
    settingsCallbacks.cleanup = &SettingsCleanup;
    Bind<Physics2DSettings>(NativeType::Physics2DSettings, settingsCallbacks);
    Bind<PhysicsMaterial2D>(NativeType::PhysicsMaterial2D);
    Bind<Rigidbody2D>(NativeType::Rigidbody2D);
    Bind<CircleCollider2D>(NativeType::CircleCollider2D);
    Bind<BoxCollider2D>(NativeType::BoxCollider2D);
    Bind<CapsuleCollider2D>(NativeType::CapsuleCollider2D);
    Bind<EdgeCollider2D>(NativeType::EdgeCollider2D);
    Bind<PolygonCollider2D>(NativeType::PolygonCollider2D);
    Bind<DistanceJoint2D>(NativeType::DistanceJoint2D);
    Bind<HingeJoint2D>(NativeType::HingeJoint2D);
    Bind<WheelJoint2D>(NativeType::WheelJoint2D);
    Bind<TargetJoint2D>(NativeType::TargetJoint2D);
    Bind<AreaEffector2D>(NativeType::AreaEffector2D);
    Bind<SurfaceEffector2D>(NativeType::SurfaceEffector2D);
    Bind<PlatformEffector2D>(NativeType::PlatformEffector2D);
    RegisterObjectTransfer<Physics2DSettings>();
    RegisterObjectTransfer<PhysicsMaterial2D>();
    RegisterObjectTransfer<Rigidbody2D>();
    RegisterObjectTransfer<CircleCollider2D>();
    RegisterObjectTransfer<BoxCollider2D>();
    RegisterObjectTransfer<CapsuleCollider2D>();
    RegisterObjectTransfer<EdgeCollider2D>();
    RegisterObjectTransfer<PolygonCollider2D>();
    RegisterObjectTransfer<DistanceJoint2D>();
    RegisterObjectTransfer<HingeJoint2D>();
    RegisterObjectTransfer<WheelJoint2D>();
    RegisterObjectTransfer<TargetJoint2D>();
    RegisterObjectTransfer<AreaEffector2D>();
    RegisterObjectTransfer<SurfaceEffector2D>();
    RegisterObjectTransfer<PlatformEffector2D>();
    SetStaticModuleCallbacks("Physics2D", &InitializePhysics2DModule, &CleanupPhysics2DModule);
}
