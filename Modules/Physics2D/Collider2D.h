#pragma once
// Collider2D and its five shapes. The base turns a collider into library fixtures on the body of the
// nearest rigid body (own object or an ancestor), or on the scene's static ground body; a subclass
// only supplies its shapes in body space (PrepareShapes).

#include <box2d/box2d.h>

#include <cstdint>
#include <vector>

#include "Modules/Physics2D/ColliderTilingExtension.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/dynamic_array.h"

class Polygon2D;
class PhysicsMaterial2D;
class PhysicsScene2D;
class Rigidbody2D;

class Collider2D : public Behaviour
{
    DECLARE_NATIVE_CLASS(Collider2D, Behaviour, Collider2D)
public:
    enum DestroyMode
    {
        kRebuild = 0,
        kDeactivated = 1,
        kDisabled = 2,
        kRebuildExcluding = 3,
    };

    explicit Collider2D(MemLabelId label);
    ~Collider2D() override;

    void AwakeAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Deactivate(int32_t mode) override;
    void SetEnabled(bool enabled) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // ---- shapes ----
    bool CreateShapes(const Rigidbody2D* excluded);
    void DestroyShapes(int mode, bool flag);
    void RecreateShapes(const Rigidbody2D* excluded);
    void WakeTouchingBodies();
    void RefilterShapes();
    void ApplyMaterial();
    void AttachToRigidbody(Rigidbody2D* body);
    void ReattachToRigidbody();
    void FindBodyAndShapeMatrix(b2Body*& body, Matrix4x4f& matrix, const Rigidbody2D* excluded);
    virtual int GetCompositeCapability() const = 0;
    // Appends newly made shapes in body space; false when none could be made.
    virtual bool PrepareShapes(std::vector<b2Shape*>& shapes, const Matrix4x4f& matrix) = 0;

    const std::vector<b2Fixture*>& GetShapes() const { return m_Shapes; }
    int GetShapeCount() const { return static_cast<int>(m_Shapes.size()); }
    b2Body* GetFirstShapeBody() const { return m_Shapes.empty() ? nullptr : m_Shapes[0]->GetBody(); }
    Rigidbody2D* GetAttachedRigidbody(bool search) const;
    PhysicsScene2D* GetScene() const { return m_Scene; }
    int32_t GetBuildStatus() const { return m_BuildStatus; }
    const Matrix4x4f& GetShapeMatrix() const { return m_ShapeMatrix; }
    const Vector3f& GetBodyScale() const { return m_BodyScale; }
    bool ComputeShapeAABB(b2AABB& out) const;
    bool OverlapPoint(const Vector2f& point) const;
    // The world that holds the shapes is going away: forget them without touching the library.
    void ForgetShapes()
    {
        m_Shapes.clear();
        m_ShapeMatrix.SetIdentity();
        m_Scene = nullptr;
    }
    // Frees a shape made by a subclass but not handed to a fixture.
    static void DestroyShape(b2Shape* shape);

    // ---- properties ----
    bool GetIsTrigger() const { return m_IsTrigger; }
    void SetIsTrigger(bool value);
    bool GetUsedByEffector() const { return m_UsedByEffector; }
    void SetUsedByEffector(bool value)
    {
        if (value != m_UsedByEffector)
            m_UsedByEffector = value;
    }
    bool GetUsedByComposite() const { return m_UsedByComposite; }
    void SetUsedByComposite(bool value);
    const Vector2f& GetOffset() const { return m_Offset; }
    void SetOffset(const Vector2f& offset);
    float GetDensity() const { return m_Density; }
    void SetDensity(float density);
    int32_t GetMaterialID() const { return m_Material.GetInstanceID(); }
    void SetMaterial(int32_t materialID);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Density, "m_Density");
        transfer.Transfer(m_Material, "m_Material");
        transfer.Transfer(m_IsTrigger, "m_IsTrigger");
        transfer.Transfer(m_UsedByEffector, "m_UsedByEffector");
        transfer.Transfer(m_UsedByComposite, "m_UsedByComposite", 0x800000);
        transfer.Align();
        transfer.Transfer(m_Offset, "m_Offset");
    }

protected:
    // Version 1 of the circle and box stored the offset as "m_Center"; a non-finite one reads as zero.
    template<class TransferFunction>
    void TransferOldCenter(TransferFunction& transfer)
    {
        if constexpr (TransferFunction::kIsConvertingRead)
        {
            if (transfer.IsVersionAtMost(1))
            {
                transfer.Transfer(m_Offset, "m_Center");
                if (!std::isfinite(m_Offset.x) || !std::isfinite(m_Offset.y))
                    m_Offset = Vector2f(0.0f, 0.0f);
            }
        }
    }
    // The body-space point of a collider-space point (x, y).
    static b2Vec2 ToBody(const Matrix4x4f& m, float x, float y)
    {
        return b2Vec2(m.Get(0, 0) * x + m.Get(0, 1) * y + m.Get(0, 3), m.Get(1, 0) * x + m.Get(1, 1) * y + m.Get(1, 3));
    }
    float GetSkin() const;
    void SetBuildStatus(int32_t status) { m_BuildStatus = status; }

    PPtr<PhysicsMaterial2D> m_Material;
    Vector2f m_Offset = Vector2f(0.0f, 0.0f);
    float m_Density = 1.0f;
    bool m_IsTrigger = false;
    bool m_UsedByEffector = false;
    bool m_UsedByComposite = false;

private:
    void ResolveMaterial(float& friction, float& bounciness) const;
    int32_t m_BuildStatus = 0;
    std::vector<b2Fixture*> m_Shapes;
    Matrix4x4f m_ShapeMatrix;
    Vector3f m_BodyScale = Vector3f(0.0f, 0.0f, 0.0f);
    PhysicsScene2D* m_Scene = nullptr;
    bool m_Registered = false;
};

class CircleCollider2D : public Collider2D
{
    DECLARE_NATIVE_CLASS(CircleCollider2D, Collider2D, CircleCollider2D)
public:
    explicit CircleCollider2D(MemLabelId label) : Collider2D(label) {}
    void CheckConsistency() override;
    void Reset() override;
    int GetCompositeCapability() const override { return 0; }
    bool PrepareShapes(std::vector<b2Shape*>& shapes, const Matrix4x4f& matrix) override;
    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.SetVersion(2);
        transfer.Transfer(m_Radius, "m_Radius");
        TransferOldCenter(transfer);
    }

private:
    float m_Radius = 0.5f;
};

class BoxCollider2D : public Collider2D, public ColliderTilingExtension
{
    DECLARE_NATIVE_CLASS(BoxCollider2D, Collider2D, BoxCollider2D)
public:
    explicit BoxCollider2D(MemLabelId label) : Collider2D(label) {}
    void CheckConsistency() override;
    void Reset() override;
    int GetCompositeCapability() const override { return 1; }
    bool PrepareShapes(std::vector<b2Shape*>& shapes, const Matrix4x4f& matrix) override;
    const Vector2f& GetSize() const { return m_Size; }
    void SetSize(const Vector2f& size);
    float GetEdgeRadius() const { return m_EdgeRadius; }
    void SetEdgeRadius(float radius);
    void OnTilingChanged() override { RecreateShapes(nullptr); }
    // Takes the tiling of the sprite renderer on the same object and fits the box to its sprite, or
    // to the renderer's bounds.
    void ResetWithSmartDefaults() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.SetVersion(2);
        transfer.Transfer(m_SpriteTilingProperty, "m_SpriteTilingProperty", 0x800011);
        transfer.Transfer(m_AutoTiling, "m_AutoTiling", 0x800000);
        transfer.Align();
        transfer.Transfer(m_Size, "m_Size", 0x200000);
        transfer.Transfer(m_EdgeRadius, "m_EdgeRadius");
        TransferOldCenter(transfer);
    }

private:
    Vector2f m_Size = Vector2f(1.0f, 1.0f);
    float m_EdgeRadius = 0.0f;
};

class CapsuleCollider2D : public Collider2D
{
    DECLARE_NATIVE_CLASS(CapsuleCollider2D, Collider2D, CapsuleCollider2D)
public:
    explicit CapsuleCollider2D(MemLabelId label) : Collider2D(label) {}
    void CheckConsistency() override;
    void Reset() override;
    int GetCompositeCapability() const override { return 0; }
    bool PrepareShapes(std::vector<b2Shape*>& shapes, const Matrix4x4f& matrix) override;
    const Vector2f& GetSize() const { return m_Size; }
    void SetSize(const Vector2f& size);
    int32_t GetDirection() const { return m_Direction; }
    void SetDirection(int32_t direction);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_Size, "m_Size", 0x200000);
        transfer.Transfer(m_Direction, "m_Direction");
    }

private:
    Vector2f m_Size = Vector2f(0.5f, 1.0f);
    int32_t m_Direction = 0;
};

class EdgeCollider2D : public Collider2D
{
    DECLARE_NATIVE_CLASS(EdgeCollider2D, Collider2D, EdgeCollider2D)
public:
    explicit EdgeCollider2D(MemLabelId label);
    void CheckConsistency() override;
    void Reset() override;
    int GetCompositeCapability() const override { return 0; }
    bool PrepareShapes(std::vector<b2Shape*>& shapes, const Matrix4x4f& matrix) override;
    float GetEdgeRadius() const { return m_EdgeRadius; }
    void SetEdgeRadius(float radius);
    const dynamic_array<Vector2f>& GetPoints() const { return m_Points; }
    bool SetPoints(const Vector2f* points, size_t count);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_EdgeRadius, "m_EdgeRadius");
        transfer.Transfer(m_Points, "m_Points");
    }

private:
    float m_EdgeRadius = 0.0f;
    dynamic_array<Vector2f> m_Points;
};

class PolygonCollider2D : public Collider2D, public ColliderTilingExtension
{
    DECLARE_NATIVE_CLASS(PolygonCollider2D, Collider2D, PolygonCollider2D)
public:
    explicit PolygonCollider2D(MemLabelId label);
    void CheckConsistency() override;
    void Reset() override;
    int GetCompositeCapability() const override { return 2; }
    bool PrepareShapes(std::vector<b2Shape*>& shapes, const Matrix4x4f& matrix) override;
    int GetPathCount() const { return static_cast<int>(m_Paths.size()); }
    const dynamic_array<Vector2f>& GetPath(int index) const { return m_Paths[index]; }
    bool SetPoints(const Vector2f* points, size_t count);
    void SetPathCount(int count);
    bool SetPath(int index, const Vector2f* points, size_t count);
    void OnTilingChanged() override { RecreateShapes(nullptr); }
    // Fits the paths to the sprite drawn on the same object (its physics outline), or makes a
    // pentagon around the renderer's bounds.
    void ResetWithSmartDefaults() override;

    // The convex-piece test of polygon pieces (3 to 8 vertices, weld, hull, edge length, area).
    static bool ValidateConvexPiece(const b2Vec2* vertices, int count, float weldDistanceSquared);

    struct PathsForm
    {
        dynamic_array<dynamic_array<Vector2f>>* paths;
        static const char* GetTypeString() { return "Polygon2D"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(*paths, "m_Paths");
        }
    };

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        Super::Transfer(transfer);
        transfer.Transfer(m_SpriteTilingProperty, "m_SpriteTilingProperty", 0x800011);
        transfer.Transfer(m_AutoTiling, "m_AutoTiling", 0x800000);
        transfer.Align();
        PathsForm form{&m_Paths};
        transfer.Transfer(form, "m_Points");
    }

private:
    void ZeroNonFinite();
    void AssignPaths(const Polygon2D& polygon);
    dynamic_array<dynamic_array<Vector2f>> m_Paths;
};

// The class bindings, transfers, messages and old-name conversions of the 2D physics classes.
void BindPhysics2DClasses();
