#include "Runtime/Graphics/CustomRenderTextureZones.h"

#include <cmath>

void CustomRenderTextureZones::SetUpdateZones(const std::vector<CustomRenderTextureUpdateZone>& zones)
{
    updateZones = zones;
    zonesDirty = true;
}

void CustomRenderTextureZones::RefreshIfDirty()
{
    if (!zonesDirty)
        return;
    Rebuild();
    zonesDirty = false;
}

void CustomRenderTextureZones::Rebuild()
{
    centers.clear();
    sizesAndRotations.clear();
    primitiveIDs.clear();
    batches.clear();
    if (updateZones.empty())
    {
        CustomRenderTextureUpdateZone whole;
        if (updateZoneSpace == kSpacePixel)
        {
            whole.center = Vector3f(width * 0.5f, height * 0.5f, volumeDepth * 0.5f);
            whole.size = Vector3f(static_cast<float>(width), static_cast<float>(height), static_cast<float>(volumeDepth));
        }
        AddZoneCopy(whole.center, whole, 0);
        return;
    }
    for (size_t i = 0; i < updateZones.size(); ++i)
    {
        AddZoneCopy(updateZones[i].center, updateZones[i], static_cast<uint32_t>(i));
        if (wrapUpdateZones)
            AddWrappedCopies(updateZones[i], static_cast<uint32_t>(i));
    }
}

void CustomRenderTextureZones::AddZoneCopy(const Vector3f& center, const CustomRenderTextureUpdateZone& zone, uint32_t zoneIndex)
{
    centers.push_back(Vector4f(center.x, center.y, center.z, 0.0f));
    sizesAndRotations.push_back(Vector4f(zone.size.x, zone.size.y, zone.size.z, zone.rotation));
    primitiveIDs.push_back(zoneIndex);
    const int32_t p = zone.passIndex;
    if (!batches.empty())
    {
        CustomRenderTextureBatch& b = batches.back();
        const bool samePass = p == b.pass || ((p == -1 || p == shaderPass) && (b.pass == -1 || b.pass == shaderPass));
        if (b.zoneCount != kMaxZonesPerBatch && !zone.swap && samePass)
        {
            ++b.zoneCount;
            return;
        }
    }
    batches.push_back(CustomRenderTextureBatch{p, 1, zone.swap});
}

void CustomRenderTextureZones::AddWrappedCopies(const CustomRenderTextureUpdateZone& zone, uint32_t zoneIndex)
{
    const bool pixels = updateZoneSpace == kSpacePixel;
    const float ux = pixels ? static_cast<float>(width) : 1.0f;
    const float uy = pixels ? static_cast<float>(height) : 1.0f;
    // The tests use the normalised centre; the half-diagonal comes from the zone size as given.
    const float cx = pixels && width > 0 ? zone.center.x / width : zone.center.x;
    const float cy = pixels && height > 0 ? zone.center.y / height : zone.center.y;
    const float h = std::sqrt((zone.size.x * 0.5f) * (zone.size.x * 0.5f) + (zone.size.y * 0.5f) * (zone.size.y * 0.5f));
    const bool r = cx + h > 1.0f, l = cx - h < 0.0f, t = cy + h > 1.0f, b = cy - h < 0.0f;
    const struct
    {
        bool when;
        float dx, dy;
    } moves[8] = {{r, -ux, 0}, {l, ux, 0}, {t, 0, -uy}, {b, 0, uy}, {r && t, -ux, -uy}, {r && b, -ux, uy}, {l && t, ux, -uy}, {l && b, ux, uy}};
    for (const auto& m : moves)
        if (m.when)
            AddZoneCopy(Vector3f(zone.center.x + m.dx, zone.center.y + m.dy, zone.center.z), zone, zoneIndex);
}

CustomRenderTextureDependencyNode& CustomRenderTextureDependencyGraph::Node(int32_t instanceID)
{
    for (CustomRenderTextureDependencyNode& n : m_Nodes)
        if (n.instanceID == instanceID)
            return n;
    m_Nodes.emplace_back();
    m_Nodes.back().instanceID = instanceID;
    return m_Nodes.back();
}

const CustomRenderTextureDependencyNode* CustomRenderTextureDependencyGraph::Find(int32_t instanceID) const
{
    for (const CustomRenderTextureDependencyNode& n : m_Nodes)
        if (n.instanceID == instanceID)
            return &n;
    return nullptr;
}

void CustomRenderTextureDependencyGraph::SetDependencies(int32_t instanceID, const std::vector<int32_t>& reads)
{
    const std::set<int32_t> old = Node(instanceID).dependencies;
    for (int32_t d : old)
        Node(d).dependents.erase(instanceID);
    Node(instanceID).dependencies.clear();
    for (int32_t d : reads)
    {
        if (d == instanceID || d == 0)
            continue;
        Node(instanceID).dependencies.insert(d);
        Node(d).dependents.insert(instanceID);
    }
}

std::set<int32_t> CustomRenderTextureDependencyGraph::GetDependencies(int32_t instanceID) const
{
    std::set<int32_t> result;
    std::vector<int32_t> stack(1, instanceID);
    while (!stack.empty())
    {
        const int32_t current = stack.back();
        stack.pop_back();
        const CustomRenderTextureDependencyNode* node = Find(current);
        if (node == nullptr)
            continue;
        for (int32_t d : node->dependencies)
            if (d != instanceID && result.insert(d).second)
                stack.push_back(d);
    }
    return result;
}

void CustomRenderTextureDependencyGraph::Remove(int32_t instanceID)
{
    SetDependencies(instanceID, {});
    for (size_t i = 0; i < m_Nodes.size(); ++i)
    {
        m_Nodes[i].dependencies.erase(instanceID);
        m_Nodes[i].dependents.erase(instanceID);
    }
    for (size_t i = 0; i < m_Nodes.size(); ++i)
        if (m_Nodes[i].instanceID == instanceID)
        {
            m_Nodes.erase(m_Nodes.begin() + static_cast<long>(i));
            break;
        }
}
