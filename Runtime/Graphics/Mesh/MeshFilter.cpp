#include "Runtime/Graphics/Mesh/MeshFilter.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/CoreString.h"
#include "serialization/ObjectTransfer.h"

namespace
{
Mesh* ProduceMesh()
{
    return static_cast<Mesh*>(Object::Produce(TypeOf<Mesh>(), TypeOf<Mesh>(), 0, kMemBaseObject, kCreateObjectDefault));
}

void FilterOnDidAddComponent(Object* receiver, int, MessageArgument&)
{
    static_cast<MeshFilter*>(receiver)->AssignMeshToRenderer();
}
} // namespace

MeshFilter::MeshFilter(MemLabelId label) : Vivov::Component(label)
{
}

MeshFilter::~MeshFilter() = default;

void MeshFilter::AwakeAfterLoad(int32_t mode)
{
    Super::AwakeAfterLoad(mode);
    AssignMeshToRenderer();
}

MeshRenderer* MeshFilter::FindRenderer() const
{
    GameObject* go = GetGameObject();
    return go != nullptr ? go->QueryComponent<MeshRenderer>() : nullptr;
}

void MeshFilter::SendFilterChanged()
{
    MessageArgument argument;
    SendMessageAny(kOnMeshFilterChanged, argument);
}

void MeshFilter::SetSharedMesh(int32_t meshID)
{
    m_Mesh = PPtr<Mesh>(meshID);
    if (MeshRenderer* r = FindRenderer())
        r->SetSharedMesh(meshID);
    SendFilterChanged();
}

void MeshFilter::AssignMeshToRenderer()
{
    if (GetGameObject() == nullptr)
        return;
    MeshRenderer* r = FindRenderer();
    if (r != nullptr && r->GetSharedMeshID() != m_Mesh.GetInstanceID())
        r->SetSharedMesh(m_Mesh.GetInstanceID());
    SendFilterChanged();
}

void MeshFilter::WillBeDestroyed()
{
    MeshRenderer* r = FindRenderer();
    if (r != nullptr && r->GetSharedMeshID() != 0)
        r->SetSharedMesh(0);
    SendFilterChanged();
}

Mesh* MeshFilter::GetInstantiatedMesh()
{
    Mesh* mesh = InstantiateMeshForFilter(m_Mesh, *this);
    if (mesh->GetInstanceID() != m_Mesh.GetInstanceID())
    {
        // Swapping in the filter's own copy keeps the renderer's static batch range.
        if (MeshRenderer* r = FindRenderer())
        {
            const StaticBatchInfo info = r->GetStaticBatchInfo();
            SetSharedMesh(mesh->GetInstanceID());
            r->SetStaticBatchInfo(info.firstSubMesh, info.subMeshCount);
        }
        else
        {
            SetSharedMesh(mesh->GetInstanceID());
        }
    }
    return mesh;
}

void MeshFilter::SetInstantiatedMesh(Mesh* mesh)
{
    SetSharedMesh(mesh != nullptr ? mesh->GetInstanceID() : 0);
}

Mesh* InstantiateMeshForFilter(Mesh* shared, MeshFilter& filter)
{
    if (shared != nullptr && shared->GetOwnerInstanceID() == filter.GetInstanceID())
        return shared;
    if (!IsWorldPlaying())
        ErrorStringObject("Instantiating mesh due to calling MeshFilter.mesh during edit mode. This will leak meshes. Please use "
                          "MeshFilter.sharedMesh instead.",
                          filter.GetInstanceID());
    if (shared != nullptr && shared->GetVertexData().GetDataPtr() != nullptr)
    {
        Mesh* copy = ProduceMesh();
        CopyObjectFields(*shared, *copy);
        copy->SetName((core::string(shared->GetName()) + " Instance").c_str());
        copy->SetOwnerInstanceID(filter.GetInstanceID());
        copy->AwakeAfterLoad(4);
        return copy;
    }
    // Without processor data there is nothing to copy: the shared mesh is emptied and taken over.
    Mesh* mesh = shared != nullptr ? shared : ProduceMesh();
    mesh->Reset();
    GameObject* go = filter.GetGameObject();
    mesh->SetName(go != nullptr ? go->GetName() : "");
    mesh->SetOwnerInstanceID(filter.GetInstanceID());
    mesh->AwakeAfterLoad(4);
    return mesh;
}

void MeshFilter::InitializeClass()
{
    GetMessageHandler().SetMessageHandler(TypeOf<MeshFilter>(), kOnDidAddComponent, &FilterOnDidAddComponent, &NativeType::Component);
}
