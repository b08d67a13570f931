#pragma once
// The project's 2D physics settings (manager slot 14): gravity, default material, solver tuning,
// query and callback switches, the job options of the world step and the 32 x 32 layer collision
// matrix. Also the 2D physics material.

#include <cstdint>

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/dynamic_array.h"

class PhysicsMaterial2D : public NamedObject
{
    DECLARE_NATIVE_CLASS(PhysicsMaterial2D, NamedObject, PhysicsMaterial2D)
public:
    explicit PhysicsMaterial2D(MemLabelId label) : NamedObject(label) {}
    ~PhysicsMaterial2D() override = default;
    void Reset() override;
    void CheckConsistency() override;

    float GetFriction() const { return m_Friction; }
    float GetBounciness() const { return m_Bounciness; }
    // Clamped to [0, 100000]; existing shapes keep their values until rebuilt or re-applied.
    void SetFriction(float value);
    void SetBounciness(float value);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Friction, "friction");
        transfer.Transfer(m_Bounciness, "bounciness");
    }

private:
    float m_Friction = 0.4f;
    float m_Bounciness = 0.0f;
};

struct PhysicsJobOptions2D
{
    bool useMultithreading = false;
    bool useConsistencySorting = false;
    int32_t m_InterpolationPosesPerJob = 100;
    int32_t m_NewContactsPerJob = 30;
    int32_t m_CollideContactsPerJob = 100;
    int32_t m_ClearFlagsPerJob = 200;
    int32_t m_ClearBodyForcesPerJob = 200;
    int32_t m_SyncDiscreteFixturesPerJob = 50;
    int32_t m_SyncContinuousFixturesPerJob = 50;
    int32_t m_FindNearestContactsPerJob = 100;
    int32_t m_UpdateTriggerContactsPerJob = 100;
    int32_t m_IslandSolverCostThreshold = 100;
    int32_t m_IslandSolverBodyCostScale = 1;
    int32_t m_IslandSolverContactCostScale = 10;
    int32_t m_IslandSolverJointCostScale = 10;
    int32_t m_IslandSolverBodiesPerJob = 50;
    int32_t m_IslandSolverContactsPerJob = 50;

    static const char* GetTypeString() { return "PhysicsJobOptions2D"; }
    void Clamp();
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(useMultithreading, "useMultithreading");
        transfer.Transfer(useConsistencySorting, "useConsistencySorting");
        transfer.Align();
        transfer.Transfer(m_InterpolationPosesPerJob, "m_InterpolationPosesPerJob");
        transfer.Transfer(m_NewContactsPerJob, "m_NewContactsPerJob");
        transfer.Transfer(m_CollideContactsPerJob, "m_CollideContactsPerJob");
        transfer.Transfer(m_ClearFlagsPerJob, "m_ClearFlagsPerJob");
        transfer.Transfer(m_ClearBodyForcesPerJob, "m_ClearBodyForcesPerJob");
        transfer.Transfer(m_SyncDiscreteFixturesPerJob, "m_SyncDiscreteFixturesPerJob");
        transfer.Transfer(m_SyncContinuousFixturesPerJob, "m_SyncContinuousFixturesPerJob");
        transfer.Transfer(m_FindNearestContactsPerJob, "m_FindNearestContactsPerJob");
        transfer.Transfer(m_UpdateTriggerContactsPerJob, "m_UpdateTriggerContactsPerJob");
        transfer.Transfer(m_IslandSolverCostThreshold, "m_IslandSolverCostThreshold");
        transfer.Transfer(m_IslandSolverBodyCostScale, "m_IslandSolverBodyCostScale");
        transfer.Transfer(m_IslandSolverContactCostScale, "m_IslandSolverContactCostScale");
        transfer.Transfer(m_IslandSolverJointCostScale, "m_IslandSolverJointCostScale");
        transfer.Transfer(m_IslandSolverBodiesPerJob, "m_IslandSolverBodiesPerJob");
        transfer.Transfer(m_IslandSolverContactsPerJob, "m_IslandSolverContactsPerJob");
    }
};

// The tuning values every world uses, as last published by the settings. The library's own values
// are fixed when it is built; these are the engine's copy (the skin and the velocity threshold are
// applied per shape).
struct Physics2DTuning
{
    float polygonRadius = 0.01f;
    float velocityThreshold = 1.0f;
    float maxLinearCorrection = 0.2f;
    float maxAngularCorrection = 8.0f * 0.017453292f;
    float maxTranslation = 100.0f;
    float maxTranslationSquared = 10000.0f;
    float maxRotation = 360.0f * 0.017453292f;
    float maxRotationSquared = (360.0f * 0.017453292f) * (360.0f * 0.017453292f);
    float baumgarte = 0.2f;
    float toiBaumgarte = 0.75f;
    float timeToSleep = 0.5f;
    float linearSleepTolerance = 0.01f;
    float angularSleepTolerance = 2.0f * 0.017453292f;
    PhysicsJobOptions2D jobOptions;
};
Physics2DTuning& GetPhysics2DTuning();

class Physics2DSettings : public GlobalGameManager
{
    DECLARE_NATIVE_CLASS(Physics2DSettings, GlobalGameManager, Physics2DSettings)
public:
    explicit Physics2DSettings(MemLabelId label);
    ~Physics2DSettings() override = default;

    void AwakeAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void Reset() override;

    const Vector2f& GetGravity() const { return m_Gravity; }
    void SetGravity(const Vector2f& gravity);
    int32_t GetVelocityIterations() const { return m_VelocityIterations; }
    int32_t GetPositionIterations() const { return m_PositionIterations; }
    float GetDefaultContactOffset() const { return m_DefaultContactOffset; }
    float GetVelocityThreshold() const { return m_VelocityThreshold; }
    int32_t GetDefaultMaterialID() const { return m_DefaultMaterial.GetInstanceID(); }
    bool GetQueriesHitTriggers() const { return m_QueriesHitTriggers; }
    void SetQueriesHitTriggers(bool v) { m_QueriesHitTriggers = v; }
    bool GetQueriesStartInColliders() const { return m_QueriesStartInColliders; }
    void SetQueriesStartInColliders(bool v) { m_QueriesStartInColliders = v; }
    bool GetCallbacksOnDisable() const { return m_CallbacksOnDisable; }
    void SetCallbacksOnDisable(bool v) { m_CallbacksOnDisable = v; }
    bool GetReuseCollisionCallbacks() const { return m_ReuseCollisionCallbacks; }
    void SetReuseCollisionCallbacks(bool v) { m_ReuseCollisionCallbacks = v; }
    bool GetAutoSyncTransforms() const { return m_AutoSyncTransforms; }
    void SetAutoSyncTransforms(bool v) { m_AutoSyncTransforms = v; }
    bool GetAutoSimulation() const { return m_AutoSimulation; }
    void SetAutoSimulation(bool v) { m_AutoSimulation = v; }
    const PhysicsJobOptions2D& GetJobOptions() const { return m_JobOptions; }
    // Layers 0..31; an error and false outside that range.
    bool GetIgnoreLayerCollision(int layer1, int layer2) const;
    void SetIgnoreLayerCollision(int layer1, int layer2, bool ignore);
    // Copies the tuning values into the engine's published copy.
    void PublishTuning() const;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.SetVersion(4);
        transfer.Transfer(m_Gravity, "m_Gravity");
        transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
        transfer.Transfer(m_VelocityIterations, "m_VelocityIterations");
        transfer.Transfer(m_PositionIterations, "m_PositionIterations");
        transfer.Transfer(m_VelocityThreshold, "m_VelocityThreshold");
        transfer.Transfer(m_MaxLinearCorrection, "m_MaxLinearCorrection");
        transfer.Transfer(m_MaxAngularCorrection, "m_MaxAngularCorrection");
        transfer.Transfer(m_MaxTranslationSpeed, "m_MaxTranslationSpeed");
        transfer.Transfer(m_MaxRotationSpeed, "m_MaxRotationSpeed");
        transfer.Transfer(m_BaumgarteScale, "m_BaumgarteScale");
        transfer.Transfer(m_BaumgarteTimeOfImpactScale, "m_BaumgarteTimeOfImpactScale");
        transfer.Transfer(m_TimeToSleep, "m_TimeToSleep");
        transfer.Transfer(m_LinearSleepTolerance, "m_LinearSleepTolerance");
        transfer.Transfer(m_AngularSleepTolerance, "m_AngularSleepTolerance");
        transfer.Transfer(m_DefaultContactOffset, "m_DefaultContactOffset");
        transfer.Transfer(m_JobOptions, "m_JobOptions", 0x800000);
        transfer.Align();
        transfer.Transfer(m_AutoSimulation, "m_AutoSimulation");
        transfer.Transfer(m_QueriesHitTriggers, "m_QueriesHitTriggers");
        transfer.Transfer(m_QueriesStartInColliders, "m_QueriesStartInColliders");
        transfer.Transfer(m_CallbacksOnDisable, "m_CallbacksOnDisable");
        transfer.Transfer(m_ReuseCollisionCallbacks, "m_ReuseCollisionCallbacks");
        // Data stored before version 4 synchronised transforms automatically.
        if constexpr (TransferFunction::kIsConvertingRead)
        {
            if (transfer.IsVersionAtMost(3))
                m_AutoSyncTransforms = true;
        }
        transfer.Transfer(m_AutoSyncTransforms, "m_AutoSyncTransforms");
        transfer.Align();
        transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix");
        transfer.Align();
    }

private:
    PPtr<PhysicsMaterial2D> m_DefaultMaterial;
    Vector2f m_Gravity = Vector2f(0.0f, -9.81f);
    int32_t m_VelocityIterations = 8;
    int32_t m_PositionIterations = 3;
    float m_VelocityThreshold = 1.0f;
    float m_MaxLinearCorrection = 0.2f;
    float m_MaxAngularCorrection = 8.0f;
    float m_MaxTranslationSpeed = 100.0f;
    float m_MaxRotationSpeed = 360.0f;
    float m_DefaultContactOffset = 0.01f;
    float m_BaumgarteScale = 0.2f;
    float m_BaumgarteTimeOfImpactScale = 0.75f;
    float m_TimeToSleep = 0.5f;
    float m_LinearSleepTolerance = 0.01f;
    float m_AngularSleepTolerance = 2.0f;
    bool m_QueriesHitTriggers = true;
    bool m_QueriesStartInColliders = true;
    bool m_CallbacksOnDisable = true;
    bool m_ReuseCollisionCallbacks = false;
    bool m_AutoSyncTransforms = false;
    bool m_AutoSimulation = true;
    PhysicsJobOptions2D m_JobOptions;
    dynamic_array<uint32_t> m_LayerCollisionMatrix;
};

// The settings in manager slot 14, or null.
Physics2DSettings* GetPhysics2DSettings();
