#include "Modules/Physics2D/Physics2DSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
float ClampRange(float v, float lo, float hi)
{
    if (!(v >= lo)) // also NaN
        return lo;
    return v > hi ? hi : v;
}
constexpr float kSettingsDegToRad = 0.017453292f;
} // namespace

void PhysicsMaterial2D::Reset()
{
    Super::Reset();
    m_Friction = 0.4f;
    m_Bounciness = 0.0f;
}

void PhysicsMaterial2D::CheckConsistency()
{
    Super::CheckConsistency();
    m_Friction = ClampRange(m_Friction, 0.0f, 100000.0f);
    m_Bounciness = ClampRange(m_Bounciness, 0.0f, 100000.0f);
}

void PhysicsMaterial2D::SetFriction(float value)
{
    m_Friction = ClampRange(value, 0.0f, 100000.0f);
}

void PhysicsMaterial2D::SetBounciness(float value)
{
    m_Bounciness = ClampRange(value, 0.0f, 100000.0f);
}

void PhysicsJobOptions2D::Clamp()
{
    int32_t* values[] = {&m_InterpolationPosesPerJob, &m_NewContactsPerJob, &m_CollideContactsPerJob,
                         &m_ClearFlagsPerJob, &m_ClearBodyForcesPerJob, &m_SyncDiscreteFixturesPerJob,
                         &m_SyncContinuousFixturesPerJob, &m_FindNearestContactsPerJob, &m_UpdateTriggerContactsPerJob,
                         &m_IslandSolverCostThreshold, &m_IslandSolverBodyCostScale, &m_IslandSolverContactCostScale,
                         &m_IslandSolverJointCostScale, &m_IslandSolverBodiesPerJob, &m_IslandSolverContactsPerJob};
    for (int32_t* v : values)
        *v = std::clamp(*v, 1, 1000000);
}

Physics2DTuning& GetPhysics2DTuning()
{
    static Physics2DTuning s_Tuning;
    return s_Tuning;
}

Physics2DSettings::Physics2DSettings(MemLabelId label) : GlobalGameManager(label), m_LayerCollisionMatrix(kMemPhysics2D)
{
}

void Physics2DSettings::Reset()
{
    Super::Reset();
    m_DefaultMaterial = PPtr<PhysicsMaterial2D>();
    m_Gravity = Vector2f(0.0f, -9.81f);
    m_VelocityIterations = 8;
    m_PositionIterations = 3;
    m_VelocityThreshold = 1.0f;
    m_MaxLinearCorrection = 0.2f;
    m_MaxAngularCorrection = 8.0f;
    m_MaxTranslationSpeed = 100.0f;
    m_MaxRotationSpeed = 360.0f;
    m_DefaultContactOffset = 0.01f;
    m_BaumgarteScale = 0.2f;
    m_BaumgarteTimeOfImpactScale = 0.75f;
    m_TimeToSleep = 0.5f;
    m_LinearSleepTolerance = 0.01f;
    m_AngularSleepTolerance = 2.0f;
    m_QueriesHitTriggers = true;
    m_QueriesStartInColliders = true;
    m_CallbacksOnDisable = true;
    m_ReuseCollisionCallbacks = false;
    m_AutoSyncTransforms = false;
    m_AutoSimulation = true;
    m_JobOptions = PhysicsJobOptions2D();
    m_LayerCollisionMatrix.resize_initialized(32, 0xFFFFFFFFu);
    PublishTuning();
}

void Physics2DSettings::CheckConsistency()
{
    Super::CheckConsistency();
    m_JobOptions.Clamp();
    m_VelocityIterations = std::max(m_VelocityIterations, 1);
    m_PositionIterations = std::max(m_PositionIterations, 1);
    const float kMax = 1000000.0f;
    m_VelocityThreshold = ClampRange(m_VelocityThreshold, 0.0001f, kMax);
    m_MaxLinearCorrection = ClampRange(m_MaxLinearCorrection, 0.0001f, kMax);
    m_MaxAngularCorrection = ClampRange(m_MaxAngularCorrection, 0.0001f, kMax);
    m_MaxTranslationSpeed = ClampRange(m_MaxTranslationSpeed, 0.0001f, kMax);
    m_MaxRotationSpeed = ClampRange(m_MaxRotationSpeed, 0.0001f, kMax);
    m_DefaultContactOffset = ClampRange(m_DefaultContactOffset, 0.0001f, 1.0f);
    m_BaumgarteScale = ClampRange(m_BaumgarteScale, 0.0001f, kMax);
    m_BaumgarteTimeOfImpactScale = ClampRange(m_BaumgarteTimeOfImpactScale, 0.0001f, kMax);
    m_TimeToSleep = ClampRange(m_TimeToSleep, 0.0001f, kMax);
    m_LinearSleepTolerance = ClampRange(m_LinearSleepTolerance, 0.0001f, kMax);
    m_AngularSleepTolerance = ClampRange(m_AngularSleepTolerance, 0.0001f, kMax);
    // A matrix of another size (hand-made or damaged data) is completed with "collide".
    if (m_LayerCollisionMatrix.size() != 32)
        m_LayerCollisionMatrix.resize_initialized(32, 0xFFFFFFFFu);
}

void Physics2DSettings::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    CheckConsistency();
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->SetGravity(m_Gravity.x, m_Gravity.y);
    PublishTuning();
}

void Physics2DSettings::SetGravity(const Vector2f& gravity)
{
    m_Gravity = gravity;
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->SetGravity(gravity.x, gravity.y);
}

void Physics2DSettings::PublishTuning() const
{
    Physics2DTuning& t = GetPhysics2DTuning();
    t.polygonRadius = m_DefaultContactOffset;
    t.velocityThreshold = m_VelocityThreshold;
    t.maxLinearCorrection = m_MaxLinearCorrection;
    t.maxAngularCorrection = m_MaxAngularCorrection * kSettingsDegToRad;
    t.maxTranslation = m_MaxTranslationSpeed;
    t.maxTranslationSquared = m_MaxTranslationSpeed * m_MaxTranslationSpeed;
    t.maxRotation = m_MaxRotationSpeed * kSettingsDegToRad;
    t.maxRotationSquared = t.maxRotation * t.maxRotation;
    t.baumgarte = m_BaumgarteScale;
    t.toiBaumgarte = m_BaumgarteTimeOfImpactScale;
    t.timeToSleep = m_TimeToSleep;
    t.linearSleepTolerance = m_LinearSleepTolerance;
    t.angularSleepTolerance = m_AngularSleepTolerance * kSettingsDegToRad;
    t.jobOptions = m_JobOptions;
    // The library's world step is serial in this build: a stored request for the job-parallel step
    // is noted once and the serial step runs.
    static bool s_Noted = false;
    if (m_JobOptions.useMultithreading && !s_Noted)
    {
        s_Noted = true;
        LogString("2D physics: \"useMultithreading\" is set but this build steps 2D worlds on one thread.");
    }
}

bool Physics2DSettings::GetIgnoreLayerCollision(int layer1, int layer2) const
{
    if (layer1 < 0 || layer1 > 31 || layer2 < 0 || layer2 > 31)
    {
        char text[128];
        std::snprintf(text, sizeof(text), "Failed GetIgnoreLayerCollision : layer numbers must be between 0 and %d", 31);
        ErrorString(text);
        return false;
    }
    if (m_LayerCollisionMatrix.size() != 32)
        return false;
    return (m_LayerCollisionMatrix[static_cast<size_t>(layer1)] & (1u << layer2)) == 0;
}

void Physics2DSettings::SetIgnoreLayerCollision(int layer1, int layer2, bool ignore)
{
    if (layer1 < 0 || layer1 > 31 || layer2 < 0 || layer2 > 31 || m_LayerCollisionMatrix.size() != 32)
        return;
    auto set = [&](int a, int b) {
        uint32_t& row = m_LayerCollisionMatrix[static_cast<size_t>(a)];
        row = ignore ? (row & ~(1u << b)) : (row | (1u << b));
    };
    set(layer1, layer2);
    set(layer2, layer1);
}

Physics2DSettings* GetPhysics2DSettings()
{
    Object* o = GetManagerPtrFromContext(ManagerContext::kPhysics2DSettings);
    return o != nullptr && o->IsDerivedFrom(&NativeType::Physics2DSettings) ? static_cast<Physics2DSettings*>(o) : nullptr;
}
