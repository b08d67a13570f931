// The typed field writers and readers by value type, for the serializer generator: one row per
// value type that has a tagged field of its own. A type listed twice is a fault of this table and
// fails the first lookup.

#include <stdexcept>
#include <string>
#include <unordered_map>

#include "game/serializer/TaggedBinaryReader.h"
#include "game/serializer/TaggedBinaryWriter.h"

namespace
{
struct FieldMethodRow
{
    const char* typeName;
    const char* writer;
    const char* reader;
};

constexpr FieldMethodRow kFieldMethodRows[] = {
    {"bool", "WriteBool", "ReadBoolField"},
    {"byte", "WriteByteField", "ReadByteField"},
    {"sbyte", "WriteSByte", "ReadSByteField"},
    {"char", "WriteChar", "ReadCharField"},
    {"short", "WriteShort", "ReadShortField"},
    {"ushort", "WriteUShort", "ReadUShortField"},
    {"int", "WriteInt", "ReadIntField"},
    {"uint", "WriteUInt", "ReadUIntField"},
    {"long", "WriteLong", "ReadLongField"},
    {"ulong", "WriteULong", "ReadULongField"},
    {"float", "WriteFloat", "ReadFloatField"},
    {"double", "WriteDouble", "ReadDoubleField"},
    {"decimal", "WriteDecimal", "ReadDecimalField"},
    {"Vector2", "WriteVector2", "ReadVector2Field"},
    {"Vector2Int", "WriteVector2Int", "ReadVector2IntField"},
    {"Vector3", "WriteVector3", "ReadVector3Field"},
    {"Vector3Int", "WriteVector3Int", "ReadVector3IntField"},
    {"Vector4", "WriteVector4", "ReadVector4Field"},
    {"Quaternion", "WriteQuaternion", "ReadQuaternionField"},
    {"Color", "WriteColor", "ReadColorField"},
    {"Color32", "WriteColor32", "ReadColor32Field"},
    {"Rect", "WriteRect", "ReadRectField"},
    {"RectInt", "WriteRectInt", "ReadRectIntField"},
};

using FieldMethodMap = std::unordered_map<std::string_view, const char*>;

FieldMethodMap BuildFieldMethodMap(bool writers)
{
    FieldMethodMap map;
    for (const FieldMethodRow& row : kFieldMethodRows)
        if (!map.emplace(row.typeName, writers ? row.writer : row.reader).second)
            throw std::invalid_argument(std::string("field method table: type listed twice: ") + row.typeName);
    return map;
}

const char* FindFieldMethod(const FieldMethodMap& map, std::string_view typeName)
{
    const auto it = map.find(typeName);
    return it != map.end() ? it->second : nullptr;
}
} // namespace

const char* TaggedBinaryWriter::GetWriteMethod(std::string_view typeName)
{
    static const FieldMethodMap s_Writers = BuildFieldMethodMap(true);
    return FindFieldMethod(s_Writers, typeName);
}

const char* TaggedBinaryReader::GetReadMethod(std::string_view typeName)
{
    static const FieldMethodMap s_Readers = BuildFieldMethodMap(false);
    return FindFieldMethod(s_Readers, typeName);
}
