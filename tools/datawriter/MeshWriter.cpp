// Meshes from readable geometry in the data writer's sources.

#include "tools/datawriter/MeshWriter.h"

#include <string>
#include <vector>

#include "Runtime/Graphics/Mesh/Mesh.h"

namespace datawriter
{
namespace
{
std::vector<float> ReadTuples(const rapidjson::Value& list, const char* name, size_t width, size_t count)
{
    if (!list.IsArray())
        throw MeshError(std::string("\"") + name + "\" takes a list");
    if (count != SIZE_MAX && list.Size() != count)
        throw MeshError(std::string("\"") + name + "\" needs one entry per vertex (" + std::to_string(count) + ")");
    std::vector<float> out;
    for (const auto& entry : list.GetArray())
    {
        if (!entry.IsArray() || entry.Size() != width)
            throw MeshError(std::string("each entry of \"") + name + "\" is a list of " + std::to_string(width) + " numbers");
        for (const auto& v : entry.GetArray())
        {
            if (!v.IsNumber())
                throw MeshError(std::string("\"") + name + "\" holds something that is not a number");
            out.push_back(static_cast<float>(v.GetDouble()));
        }
    }
    return out;
}

int IntMember(const rapidjson::Value& object, const char* name, int fallback, int lo, int hi)
{
    auto m = object.FindMember(name);
    if (m == object.MemberEnd())
        return fallback;
    if (!m->value.IsInt() || m->value.GetInt() < lo || m->value.GetInt() > hi)
        throw MeshError(std::string("\"") + name + "\" takes a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
    return m->value.GetInt();
}
} // namespace

void FillMeshGeometry(Mesh& mesh, const rapidjson::Value& geometry)
{
    if (!geometry.IsObject())
        throw MeshError("\"geometry\" takes an object");
    auto vertices = geometry.FindMember("vertices");
    if (vertices == geometry.MemberEnd())
        throw MeshError("\"geometry\" needs \"vertices\"");
    const std::vector<float> positions = ReadTuples(vertices->value, "vertices", 3, SIZE_MAX);
    const uint32_t n = static_cast<uint32_t>(positions.size() / 3);

    struct Optional
    {
        const char* name;
        int channel;
        int format;
        size_t width;
    };
    const Optional optional[] = {{"normals", kShaderChannelNormal, kVertexFormatFloat, 3},
                                 {"tangents", kShaderChannelTangent, kVertexFormatFloat, 4},
                                 {"colors", kShaderChannelColor, kVertexFormatColor, 4},
                                 {"uv", kShaderChannelTexCoord0, kVertexFormatFloat, 2},
                                 {"uv2", kShaderChannelTexCoord1, kVertexFormatFloat, 2}};
    uint32_t mask = n > 0 ? 1u : 0u;
    for (const Optional& o : optional)
        if (geometry.HasMember(o.name))
            mask |= 1u << o.channel;
    mesh.SetIndexFormat(static_cast<uint32_t>(IntMember(geometry, "indexFormat", 0, 0, 1)));
    mesh.ResizeVertices(n, mask);
    mesh.SetChannelData(kShaderChannelVertex, kVertexFormatFloat, 3, positions.data(), n);
    for (const Optional& o : optional)
    {
        auto member = geometry.FindMember(o.name);
        if (member == geometry.MemberEnd())
            continue;
        const std::vector<float> values = ReadTuples(member->value, o.name, o.width, n);
        if (o.format == kVertexFormatColor)
        {
            std::vector<uint8_t> bytes;
            for (float f : values)
            {
                if (f < 0.0f || f > 255.0f)
                    throw MeshError("\"colors\" holds bytes from 0 to 255");
                bytes.push_back(static_cast<uint8_t>(f));
            }
            mesh.SetChannelData(o.channel, o.format, 4, bytes.data(), n);
        }
        else
            mesh.SetChannelData(o.channel, o.format, static_cast<int>(o.width), values.data(), n);
    }

    auto submeshes = geometry.FindMember("submeshes");
    if (submeshes != geometry.MemberEnd())
    {
        if (!submeshes->value.IsArray() || submeshes->value.Size() == 0)
            throw MeshError("\"submeshes\" takes a list of at least one submesh");
        mesh.SetSubMeshCount(submeshes->value.Size(), false);
        uint32_t index = 0;
        for (const auto& s : submeshes->value.GetArray())
        {
            if (!s.IsObject())
                throw MeshError("each submesh is an object");
            const int topology = IntMember(s, "topology", 0, 0, 5);
            const uint32_t baseVertex = static_cast<uint32_t>(IntMember(s, "baseVertex", 0, 0, 0x7FFFFFFF));
            std::vector<uint32_t> indices;
            auto list = s.FindMember("indices");
            if (list != s.MemberEnd())
            {
                if (!list->value.IsArray())
                    throw MeshError("\"indices\" takes a list");
                for (const auto& v : list->value.GetArray())
                {
                    if (!v.IsUint() || uint64_t(v.GetUint()) + baseVertex >= n)
                        throw MeshError("an index of submesh " + std::to_string(index) + " names a vertex the mesh does not have");
                    if (mesh.GetIndexFormat() == kIndexFormat16 && v.GetUint() > 0xFFFF)
                        throw MeshError("an index above 65535 needs \"indexFormat\": 1");
                    indices.push_back(v.GetUint());
                }
            }
            mesh.SetIndices(index, indices.data(), static_cast<uint32_t>(indices.size()), topology, baseVertex);
            ++index;
        }
    }
    mesh.SetMeshCompression(static_cast<uint8_t>(IntMember(geometry, "compression", 0, 0, 3)));
    mesh.RecalculateBounds();
}
} // namespace datawriter
