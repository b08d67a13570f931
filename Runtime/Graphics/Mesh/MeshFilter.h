#pragma once
// MeshFilter: the component naming the mesh of a game object. It hands the mesh to the object's
// MeshRenderer and announces changes with "OnMeshFilterChanged". Scripts see the shared mesh (the
// asset) and the instantiated mesh: a private copy made on first request and owned by the filter
// through the mesh's owner instance ID.

#include <cstdint>

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Graphics/Mesh/Mesh.h"

class MeshRenderer;

class MeshFilter : public Vivov::Component
{
    DECLARE_NATIVE_CLASS(MeshFilter, Vivov::Component, MeshFilter)
public:
    explicit MeshFilter(MemLabelId label);
    ~MeshFilter() override;

    void AwakeAfterLoad(int32_t mode) override;
    void WillBeDestroyed() override;

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    Mesh* GetSharedMesh() const { return m_Mesh; }
    int32_t GetSharedMeshID() const { return m_Mesh.GetInstanceID(); }
    void SetSharedMesh(int32_t meshID);
    // The filter's own copy of the shared mesh, made on first request and returned again after.
    Mesh* GetInstantiatedMesh();
    void SetInstantiatedMesh(Mesh* mesh);
    // Gives the renderer the filter's mesh when it differs, then announces the change.
    void AssignMeshToRenderer();

    static void InitializeClass();

private:
    MeshRenderer* FindRenderer() const;
    void SendFilterChanged();

    PPtr<Mesh> m_Mesh;
};

// The filter's private mesh for the shared mesh S (none allowed): S itself when the filter owns it,
// else a copy named "<name> Instance" (or, without processor data, S emptied and taken over).
Mesh* InstantiateMeshForFilter(Mesh* shared, MeshFilter& filter);

// Binds MeshFilter and MeshRenderer (classes, transfers, message handlers, node callbacks).
void BindMeshComponentClasses();
// The player's start-up list entry: the classes above, the old field name of the filter and the
// streamed-load request pool.
void RegisterMeshComponentsModule();
// "VivovEngine.MeshFilter", "VivovEngine.MeshRenderer" and "VivovEngine.Mesh" internal calls.
void RegisterMeshComponentInternalCalls();

template<class TransferFunction>
void MeshFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Mesh, "m_Mesh");
}
