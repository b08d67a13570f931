// vivov: own unit
// Material records. A saved material is its asset store index, its shader's name and its name,
// then a tagged body: the properties its shader's entry in the shader property table names (ids,
// kinds, then one value block each), its keywords with their on/off flags, its render queue and
// its instancing switch. A material the store still has live for its index is reused as it is.

#include "game/serializer/engine/EngineRecords.h"

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/NativeTypes.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "game/serializer/SaveDataError.h"
#include "game/serializer/TaggedBinaryReader.h"
#include "game/serializer/TaggedBinaryWriter.h"
#include "game/serializer/objects/AssetBlobStore.h"
#include "game/serializer/objects/DeserializationContext.h"
#include "game/serializer/objects/EngineHooks.h"
#include "game/serializer/objects/SaveTypeRegistry.h"
#include "game/serializer/objects/SerializationContext.h"
#include "platform/managed/ManagedObject.h"

namespace
{
std::unordered_map<std::string, ShaderPropertyList>& Table()
{
    static std::unordered_map<std::string, ShaderPropertyList> s_Table;
    return s_Table;
}

void WriteName(TaggedBinaryWriter& w, const char* name)
{
    const std::u16string units = Managed::UTF8ToUTF16(name != nullptr ? name : "");
    w.WriteRawString(std::u16string_view(units));
}

std::string ReadName(TaggedBinaryReader& r)
{
    int32_t count = 0;
    const uint8_t* bytes = r.ReadStringBytes(count);
    std::u16string units;
    for (int32_t i = 0; bytes != nullptr && i < count; ++i)
        units.push_back(static_cast<char16_t>(bytes[i * 2] | bytes[i * 2 + 1] << 8));
    return Managed::UTF16ToUTF8(units);
}

Material& MaterialOf(Object* target)
{
    if (target == nullptr || target->GetType() != TypeOf<Material>())
        throw std::logic_error("MaterialSerializer: the target is not a material");
    return *static_cast<Material*>(target);
}

constexpr int32_t kColorKind = 0, kVectorKind = 1, kFloatKind = 2, kRangeKind = 3, kTextureKind = 4;

void WriteProperties(Material& m, SerializationContext& context)
{
    Shader* shader = m.GetShader();
    const ShaderPropertyList* list = shader != nullptr ? ShaderPropertyTable::TryGet(shader->GetName()) : nullptr;
    if (list == nullptr)
        return;
    TaggedBinaryWriter& w = context.GetWriter();
    const int32_t start = w.BeginField();
    const int32_t n = static_cast<int32_t>(std::min(list->ids.size(), list->kinds.size()));
    w.WriteInt32(n * 4);
    for (int32_t i = 0; i < n; ++i)
        w.WriteInt32(list->ids[static_cast<size_t>(i)]);
    w.WriteInt32(n);
    for (int32_t i = 0; i < n; ++i)
        w.WriteByte(list->kinds[static_cast<size_t>(i)]);
    for (int32_t i = 0; i < n; ++i)
    {
        const int32_t id = list->ids[static_cast<size_t>(i)];
        const int32_t kind = list->kinds[static_cast<size_t>(i)];
        const bool has = m.HasProperty(id);
        switch (kind)
        {
            case kColorKind:
            case kVectorKind:
            {
                const ColorRGBAf c = has ? m.GetColor(id) : ColorRGBAf(0, 0, 0, 0);
                w.WriteFloat32(c.r);
                w.WriteFloat32(c.g);
                w.WriteFloat32(c.b);
                w.WriteFloat32(c.a);
                break;
            }
            case kFloatKind:
            case kRangeKind:
                w.WriteFloat32(has ? m.GetFloat(id) : 0.0f);
                break;
            case kTextureKind:
            {
                float so[4] = {0, 0, 0, 0};
                int32_t index = 0;
                if (has)
                {
                    index = context.GetStore().TryGetIndex(m.GetTexture(id));
                    m.GetTextureScaleAndOffsetFromScript(id, so);
                }
                w.WriteInt32(index);
                w.WriteFloat32(so[2]);
                w.WriteFloat32(so[3]);
                w.WriteFloat32(so[0]);
                w.WriteFloat32(so[1]);
                break;
            }
            default:
                ErrorString(("Material record: property " + std::to_string(id) + " has the unknown kind " + std::to_string(kind)).c_str());
                break;
        }
    }
    w.EndField(1, start);
}

void ReadProperties(Material& m, DeserializationContext& context)
{
    TaggedBinaryReader& r = context.GetReader();
    const int32_t end = r.PayloadEnd(r.ReadInt32());
    const int32_t idBytes = r.ReadInt32();
    if (idBytes < 0 || idBytes % 4 != 0)
        throw SaveDataError("material property ids of " + std::to_string(idBytes) + " bytes");
    r.CheckCount(idBytes / 4, 4);
    std::vector<int32_t> ids(static_cast<size_t>(idBytes / 4));
    for (int32_t& id : ids)
        id = r.ReadInt32();
    const int32_t kindCount = r.ReadInt32();
    if (kindCount != static_cast<int32_t>(ids.size()))
        throw SaveDataError("material property kinds do not match their ids");
    r.CheckCount(kindCount, 1);
    std::vector<uint8_t> kinds(static_cast<size_t>(kindCount));
    for (uint8_t& k : kinds)
        k = r.ReadByte();
    AssetBlobStore* store = context.GetStore();
    for (size_t i = 0; i < ids.size(); ++i)
    {
        const int32_t id = ids[i];
        const bool has = m.HasProperty(id);
        switch (kinds[i])
        {
            case kColorKind:
            case kVectorKind:
            {
                float v[4];
                for (float& f : v)
                    f = r.ReadFloat32();
                if (has && kinds[i] == kColorKind)
                    m.SetColor(id, ColorRGBAf(v[0], v[1], v[2], v[3]));
                else if (has)
                    m.SetVector(id, v);
                break;
            }
            case kFloatKind:
            case kRangeKind:
            {
                const float f = r.ReadFloat32();
                if (has)
                    m.SetFloat(id, f);
                break;
            }
            case kTextureKind:
            {
                const int32_t index = r.ReadInt32();
                const float ox = r.ReadFloat32(), oy = r.ReadFloat32(), sx = r.ReadFloat32(), sy = r.ReadFloat32();
                if (!has)
                    break;
                if (index != 0 && store != nullptr)
                {
                    Object* texture = store->GetObject(index);
                    if (texture == nullptr)
                        texture = store->LoadObject(index);
                    m.SetTexture(id, texture != nullptr && texture->IsDerivedFrom(TypeOf<Texture>()) ? texture->GetInstanceID() : 0);
                }
                m.SetTextureScaleAndOffset(id, Vector2f(sx, sy), Vector2f(ox, oy));
                break;
            }
            default:
                ErrorString(("Material record: property " + std::to_string(id) + " has the unknown kind " + std::to_string(kinds[i])).c_str());
                break;
        }
    }
    r.FinishPayload(end);
}
} // namespace

void ShaderPropertyTable::Set(const std::string& shader, ShaderPropertyList list)
{
    if (!shader.empty())
        Table()[shader] = std::move(list);
}

const ShaderPropertyList* ShaderPropertyTable::TryGet(const std::string& shader)
{
    auto it = Table().find(shader);
    return it != Table().end() ? &it->second : nullptr;
}

void ShaderPropertyTable::Clear() { Table().clear(); }

void MaterialSerializer::Write(Object* target, SerializationContext& context)
{
    Material& m = MaterialOf(target);
    TaggedBinaryWriter& w = context.GetWriter();
    WriteProperties(m, context);
    const std::vector<std::string> keywords = m.GetShaderKeywords();
    std::vector<std::u16string> units;
    for (const std::string& k : keywords)
        units.push_back(Managed::UTF8ToUTF16(k));
    w.WriteStringCollection(2, static_cast<int32_t>(units.size()), [&](int32_t i) { return std::optional<std::u16string_view>(units[static_cast<size_t>(i)]); });
    std::vector<uint8_t> flags;
    for (const std::string& k : keywords)
        flags.push_back(m.IsKeywordEnabled(k.c_str()) ? 1 : 0);
    w.WriteBlittable(3, flags.data(), static_cast<int32_t>(flags.size()));
    w.WriteInt(4, m.GetActualRenderQueue());
    w.WriteBool(5, m.GetEnableInstancingVariants());
}

void MaterialSerializer::Read(Object* target, DeserializationContext& context, int32_t end)
{
    Material& m = MaterialOf(target);
    TaggedBinaryReader& r = context.GetReader();
    std::vector<std::string> keywords;
    while (r.HasMore(end))
    {
        switch (r.ReadInt32())
        {
            case 1: ReadProperties(m, context); break;
            case 2:
                keywords.clear();
                r.ReadStringCollection([&](int32_t count) { keywords.reserve(static_cast<size_t>(count)); },
                                       [&](const uint8_t* units, int32_t count) {
                                           std::u16string s;
                                           for (int32_t i = 0; i < count; ++i)
                                               s.push_back(static_cast<char16_t>(units[i * 2] | units[i * 2 + 1] << 8));
                                           keywords.push_back(Managed::UTF16ToUTF8(s));
                                       });
                m.SetShaderKeywords(keywords);
                break;
            case 3:
            {
                const TaggedBinaryReader::Block block = r.ReadBlock(1);
                for (int32_t i = 0; i < block.count && i < static_cast<int32_t>(keywords.size()); ++i)
                {
                    if (block.bytes[i] == 1)
                        m.EnableKeyword(keywords[static_cast<size_t>(i)].c_str());
                    else
                        m.DisableKeyword(keywords[static_cast<size_t>(i)].c_str());
                }
                break;
            }
            case 4: m.SetCustomRenderQueue(r.ReadIntField()); break;
            case 5: m.SetEnableInstancingVariants(r.ReadBoolField()); break;
            default: r.SkipField(); break;
        }
    }
}

bool MaterialSerializer::CanSerialize(const SaveType& type) const { return type.GetScript() == nullptr && type.GetNative() == TypeOf<Material>(); }

bool MaterialSerializer::WriteHeader(Object* object, int32_t instanceId, SerializationContext& context, bool)
{
    Material& m = MaterialOf(object);
    TaggedBinaryWriter& w = context.GetWriter();
    w.WriteInt32(context.GetStore().TryGetIndex(instanceId));
    Shader* shader = m.GetShader();
    WriteName(w, shader != nullptr ? shader->GetName() : "");
    WriteName(w, m.GetName());
    return true;
}

Object* MaterialSerializer::Create(DeserializationContext& context, const SaveType&, int32_t, bool& bodyFollows)
{
    TaggedBinaryReader& r = context.GetReader();
    AssetBlobStore* store = context.GetStore();
    const int32_t index = r.ReadInt32();
    if (index != 0 && store != nullptr)
        if (Object* live = store->GetObject(index))
        {
            bodyFollows = false;
            return live;
        }
    const std::string shaderName = ReadName(r);
    Shader* shader = ScriptMapper::FindShader(shaderName.c_str());
    if (shader == nullptr)
    {
        bodyFollows = false;
        ErrorString(("Material record: the shader " + shaderName + " was not found; the material is not made").c_str());
        return nullptr;
    }
    bodyFollows = true;
    Material* m = Material::CreateMaterial(shader, 0);
    m->SetName(ReadName(r).c_str());
    if (index != 0 && store != nullptr)
        store->SetInstance(index, m->GetInstanceID());
    return m;
}

void RegisterMaterialRecords()
{
    SaveTypeRegistry::AddObjectSerializer(std::make_unique<MaterialSerializer>());
    static const SaveTypeRegistration rows[] = {
        {"VivovEngine.CoreModule", "VivovEngine.Material", &MaterialSerializer::Write, &MaterialSerializer::Read},
    };
    SaveTypeRegistry::AddTable(rows, std::size(rows));
}
