// vivov-savegen: writes the saved value types of the save format (their structs, writers, readers,
// script registration and type table) from the schema table game/save/SavedValueTypes.csv.
//
//   vivov-savegen SCHEMA.csv OUT.h OUT.cpp
//
// Every writer writes each saved member, in declaration order and unconditionally, as one tagged
// field; every reader starts from the all-zero value, stores the member its tag names while the
// position is below the end, and steps over fields with other tags.

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/serializer/TaggedBinaryReader.h"
#include "game/serializer/TaggedBinaryWriter.h"

namespace
{
struct Member
{
    std::string kind, tag, entry, name, nested;
};

struct Type
{
    std::string name, scope;
    std::vector<Member> members;
    std::string Qualified() const { return scope.empty() ? name : scope + "::" + name; }
    std::string Flat() const { return scope.empty() ? name : scope + "_" + name; }
};

std::vector<std::string> Split(const std::string& line, char sep)
{
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(line);
    while (std::getline(in, part, sep))
        parts.push_back(part);
    if (!line.empty() && line.back() == sep)
        parts.push_back("");
    return parts;
}

// Types whose pair is written by hand in the serializer runtime.
const std::map<std::string, std::string> kHandWritten = {{"Bounds", "Bounds"}, {"LayerMask", "LayerMask"}};

std::string CppType(const Member& m)
{
    if (m.kind == "bool") return "bool";
    if (m.kind == "int" || m.kind == "unsaved") return "int32_t";
    if (m.kind == "float") return "float";
    if (m.kind == "string") return "Managed::String*";
    if (m.kind == "Vector2") return "VivovEngine::Vector2";
    if (m.kind == "Vector3") return "VivovEngine::Vector3";
    if (m.kind == "Color") return "VivovEngine::Color";
    if (m.kind == "ref") return "VivovEngine::Object*";
    if (m.kind == "refarray") return "Managed::ArrayOf<VivovEngine::Object*>";
    if (m.kind == "Vector2array") return "Managed::ArrayOf<VivovEngine::Vector2>";
    if (m.kind == "object") return "SavedObjects::" + m.nested + "*";
    if (m.kind == "value") return m.nested;
    if (m.kind == "valuearray") return "Managed::ArrayOf<" + m.nested + ">";
    throw std::runtime_error("unknown member kind " + m.kind);
}

// The save format's image of an engine value kind, which the typed field writers and readers
// take; empty when the member's own type is taken as it is.
std::string ImageType(const Member& m)
{
    if (m.kind == "Vector2") return "Vector2f";
    if (m.kind == "Vector3") return "Vector3f";
    if (m.kind == "Color") return "SaveColor";
    return "";
}

bool HoldsReferences(const Type& t)
{
    for (const Member& m : t.members)
        if (m.kind == "string" || m.kind == "ref" || m.kind == "refarray" || m.kind == "Vector2array" || m.kind == "object" ||
            m.kind == "valuearray" || m.kind == "value")
            return true;
    return false;
}

std::string Hint(const Member& m)
{
    return m.entry == "-" ? "nullptr" : "SaveTypeTable::ObjectSerializers[" + m.entry + "]";
}

void WriteMember(std::ostream& o, const Member& m, const std::string& field)
{
    const std::string tag = "static_cast<int32_t>(" + m.tag + "u)";
    if (m.kind == "unsaved") return;
    if (const char* method = TaggedBinaryWriter::GetWriteMethod(m.kind))
    {
        const std::string image = ImageType(m);
        const std::string value = image.empty() ? "v." + field : "std::bit_cast<" + image + ">(v." + field + ")";
        o << "    w." << method << "(" << tag << ", " << value << ");\n";
    }
    else if (m.kind == "string") o << "    WriteString(w, " << tag << ", v." << field << ");\n";
    else if (m.kind == "ref") o << "    c.WriteObjectReference(" << tag << ", v." << field << ", " << Hint(m) << ");\n";
    else if (m.kind == "refarray") o << "    WriteObjectReferenceArray<VivovEngine::Object>(c, " << tag << ", v." << field << ", " << Hint(m) << ");\n";
    else if (m.kind == "Vector2array")
        o << "    if (v." << field << " == nullptr) w.WriteNull(" << tag << "); else w.WriteBlittable(" << tag
          << ", reinterpret_cast<const Vector2f*>(v." << field << "->GetData()), v." << field << "->GetLength());\n";
    else if (m.kind == "object")
        o << "    NestedObjectSerializer<SavedObjects::" << m.nested << ">::Write(" << tag << ", v." << field
          << ", c, &SavedObjects::" << m.nested << "::Write);\n";
    else if (m.kind == "value")
        o << "    NestedValueSerializer<SavedValues::" << m.nested << ">::Write(" << tag << ", v." << field << ", c, SaveTypeTable::Get<SavedValues::" << m.nested
          << ">().write);\n";
    else if (m.kind == "valuearray")
        o << "    NestedValueSerializer<SavedValues::" << m.nested << ">::WriteArray(" << tag << ", v." << field << ", c, SaveTypeTable::Get<SavedValues::"
          << m.nested << ">().write);\n";
}

void ReadMember(std::ostream& o, const Member& m, const std::string& field)
{
    if (m.kind == "unsaved") return;
    o << "        case " << m.tag << "u: ";
    if (const char* method = TaggedBinaryReader::GetReadMethod(m.kind))
    {
        const std::string read = std::string("r.") + method + "()";
        o << "v." << field << " = " << (ImageType(m).empty() ? read : "std::bit_cast<" + CppType(m) + ">(" + read + ")") << ";";
    }
    else if (m.kind == "string") o << "v." << field << " = ReadStringField(r);";
    else if (m.kind == "ref") o << "v." << field << " = ReadObjectReference<VivovEngine::Object>(c);";
    else if (m.kind == "refarray") o << "v." << field << " = ReadObjectReferenceArray<VivovEngine::Object>(c);";
    else if (m.kind == "Vector2array") o << "v." << field << " = ReadPointArray(r);";
    else if (m.kind == "object")
        o << "v." << field << " = NestedObjectSerializer<SavedObjects::" << m.nested << ">::Read(v." << field << ", c, &SavedObjects::"
          << m.nested << "::Read);";
    else if (m.kind == "value")
        o << "v." << field << " = NestedValueSerializer<SavedValues::" << m.nested << ">::Read(c, SaveTypeTable::Get<SavedValues::" << m.nested << ">().read);";
    else if (m.kind == "valuearray")
        o << "v." << field << " = NestedValueSerializer<SavedValues::" << m.nested << ">::ReadArray<Managed::ArrayOf<SavedValues::" << m.nested
          << ">>(c, SaveTypeTable::Get<SavedValues::" << m.nested << ">().read);";
    o << " break;\n";
}

std::string FieldName(const Member& m, size_t index)
{
    return m.name.empty() ? "value" + std::to_string(index) : m.name;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::cerr << "usage: vivov-savegen SCHEMA.csv OUT.h OUT.cpp\n";
        return 2;
    }
    std::ifstream schema(argv[1]);
    if (!schema)
    {
        std::cerr << "vivov-savegen: cannot read " << argv[1] << "\n";
        return 1;
    }
    std::vector<Type> types;
    std::map<std::string, size_t> index;
    std::set<std::string> stubs;
    std::string line;
    int lineNo = 0;
    try
    {
        while (std::getline(schema, line))
        {
            ++lineNo;
            if (line.empty() || line[0] == '#')
                continue;
            const std::vector<std::string> p = Split(line, '|');
            if (p.size() != 7)
                throw std::runtime_error("line " + std::to_string(lineNo) + ": expected 7 columns");
            const std::string key = p[1] + "::" + p[0];
            if (!index.count(key))
            {
                index[key] = types.size();
                types.push_back(Type{p[0], p[1], {}});
            }
            Member m{p[2], p[3], p[4], p[5], p[6]};
            CppType(m);
            if (m.kind == "object")
                stubs.insert(m.nested);
            types[index[key]].members.push_back(m);
        }
    }
    catch (const std::exception& e)
    {
        std::cerr << "vivov-savegen: " << argv[1] << ": " << e.what() << "\n";
        return 1;
    }

    std::ofstream h(argv[2]);
    h << "#pragma once\n// Generated by vivov-savegen from game/save/SavedValueTypes.csv; do not edit.\n"
         "// The saved value types, their writers and readers, and the save type table.\n\n"
         "#include <cstdint>\n\n#include \"game/serializer/NestedSerializers.h\"\n#include \"game/serializer/objects/ValueSerializers.h\"\n"
         "#include \"platform/managed/Collections.h\"\n#include \"scripting/engine/Color.h\"\n#include \"scripting/engine/Object.h\"\n"
         "#include \"scripting/engine/Vector.h\"\n\nclass SerializationContext;\nclass DeserializationContext;\nstruct SaveTypeEntry;\n\n";
    h << "// Classes of nested-object members: their members are saved by the class serializers of the\n"
         "// game's components; until those exist they hold nothing and their records are empty.\n"
         "namespace SavedObjects\n{\n";
    for (const std::string& s : stubs)
        h << "struct " << s << "\n{\n    static void Write(" << s << "* value, SerializationContext& context);\n    static " << s << "* Read("
          << s << "* existing, DeserializationContext& context, int32_t end);\n};\n";
    h << "} // namespace SavedObjects\n\nnamespace SavedValues\n{\n";
    // Declaration order: a type is emitted after the value types it holds by value.
    std::vector<const Type*> order;
    std::set<std::string> done;
    std::map<std::string, const Type*> byQualified;
    for (const Type& t : types)
        byQualified[t.Qualified()] = &t;
    for (const Type& t : types)
    {
        if (kHandWritten.count(t.name) || done.count(t.Qualified()))
            continue;
        std::vector<const Type*> stack{&t};
        while (!stack.empty())
        {
            const Type* cur = stack.back();
            bool ready = true;
            for (const Member& m : cur->members)
                if (m.kind == "value" && !done.count(m.nested))
                {
                    stack.push_back(byQualified.at(m.nested));
                    ready = false;
                    break;
                }
            if (ready)
            {
                stack.pop_back();
                if (!done.count(cur->Qualified()))
                {
                    done.insert(cur->Qualified());
                    order.push_back(cur);
                }
            }
        }
    }
    for (const Type* t : order)
    {
        const bool scoped = !t->scope.empty();
        if (scoped)
            h << "namespace " << t->scope << "\n{\n";
        h << "struct " << t->name << "\n{\n";
        for (size_t i = 0; i < t->members.size(); ++i)
        {
            const Member& m = t->members[i];
            h << "    " << CppType(m) << " " << FieldName(m, i) << "{};" << (m.kind == "unsaved" ? "  // not saved" : "") << "\n";
        }
        h << "};\n";
        if (scoped)
            h << "} // namespace " << t->scope << "\n";
    }
    h << "using Bounds = ::SaveBounds;\nusing LayerMask = ::SaveLayerMask;\n} // namespace SavedValues\n\n";
    h << "namespace SaveTypeTable\n{\ntemplate <class T>\nstruct ValuePair\n{\n"
         "    typename NestedValueSerializer<T>::WriteDelegate write;\n    typename NestedValueSerializer<T>::ReadDelegate read;\n};\n"
         "// The writer and reader of a saved value type.\ntemplate <class T>\nconst ValuePair<T>& Get();\n";
    for (const Type& t : types)
        h << "template <>\nconst ValuePair<SavedValues::" << t.Qualified() << ">& Get<SavedValues::" << t.Qualified() << ">();\n";
    h << "// Entries of the declared classes of reference members, by fixed entry number (null where the\n"
         "// class has no serializer); filled once the registry is built.\nextern const SaveTypeEntry* ObjectSerializers[18];\n"
         "inline constexpr int kValueTypeCount = " << types.size() << ";\n"
         "// Registers the value types with the script runtime and the table's cache routine with the\n"
         "// save type registry. Call once at start-up.\nvoid RegisterSavedValueTypes();\n} // namespace SaveTypeTable\n";

    std::ofstream c(argv[3]);
    c << "// Generated by vivov-savegen from game/save/SavedValueTypes.csv; do not edit.\n"
         "#include \"SavedValueTypes.h\"\n\n#include <bit>\n\n#include \"Runtime/BaseClasses/NativeTypes.h\"\n"
         "#include \"game/serializer/ManagedSaveFields.h\"\n#include \"game/serializer/objects/DeserializationContext.h\"\n"
         "#include \"game/serializer/objects/ObjectReferences.h\"\n#include \"game/serializer/objects/SaveTypeRegistry.h\"\n"
         "#include \"game/serializer/objects/SerializationContext.h\"\n#include \"platform/managed/Metadata.h\"\n"
         "#include \"platform/managed/Registration.h\"\n\n";
    c << "namespace\n{\nManaged::ArrayOf<VivovEngine::Vector2> ReadPointArray(TaggedBinaryReader& r)\n{\n"
         "    const TaggedBinaryReader::Block block = r.ReadBlock(sizeof(VivovEngine::Vector2));\n    if (block.isNull)\n        return nullptr;\n"
         "    auto a = Managed::ArrayOf<VivovEngine::Vector2>::New(block.count);\n"
         "    TaggedBinaryReader::CopyBlock(block, reinterpret_cast<Vector2f*>(a->GetData()));\n    return a;\n}\n} // namespace\n\n";
    for (const std::string& s : stubs)
        c << "void SavedObjects::" << s << "::Write(" << s << "*, SerializationContext&) {}\nSavedObjects::" << s << "* SavedObjects::" << s
          << "::Read(" << s << "* existing, DeserializationContext& c, int32_t end)\n{\n    TaggedBinaryReader& r = c.GetReader();\n"
          << "    while (r.HasMore(end))\n    {\n        r.ReadInt32();\n        r.SkipField();\n    }\n"
          << "    static " << s << " s_Empty;\n    return existing != nullptr ? existing : &s_Empty;\n}\n\n";
    c << "namespace SaveTypeTable\n{\nconst SaveTypeEntry* ObjectSerializers[18] = {};\n}\n\nnamespace\n{\n";
    for (const Type& t : types)
    {
        if (kHandWritten.count(t.name))
            continue;
        const std::string q = "SavedValues::" + t.Qualified();
        c << "void Write_" << t.Flat() << "(" << q << " v, SerializationContext& c)\n{\n    TaggedBinaryWriter& w = c.GetWriter();\n    (void)w;\n";
        for (size_t i = 0; i < t.members.size(); ++i)
            WriteMember(c, t.members[i], FieldName(t.members[i], i));
        c << "}\n\n" << q << " Read_" << t.Flat() << "(DeserializationContext& c, int32_t end)\n{\n    " << q
          << " v{};\n    TaggedBinaryReader& r = c.GetReader();\n    while (r.HasMore(end))\n    {\n"
          << "        switch (static_cast<uint32_t>(r.ReadInt32()))\n        {\n";
        for (size_t i = 0; i < t.members.size(); ++i)
            ReadMember(c, t.members[i], FieldName(t.members[i], i));
        c << "        default: r.SkipField(); break;\n        }\n    }\n    return v;\n}\n\n";
    }
    c << "} // namespace\n\nnamespace SaveTypeTable\n{\n";
    for (const Type& t : types)
    {
        const std::string q = "SavedValues::" + t.Qualified();
        auto hw = kHandWritten.find(t.name);
        const std::string w = hw != kHandWritten.end() ? "&" + hw->second + "Serializer::Write" : "&Write_" + t.Flat();
        const std::string r = hw != kHandWritten.end() ? "&" + hw->second + "Serializer::Read" : "&Read_" + t.Flat();
        c << "template <>\nconst ValuePair<" << q << ">& Get<" << q << ">()\n{\n    static const ValuePair<" << q << "> s_Pair{" << w << ", " << r
          << "};\n    return s_Pair;\n}\n";
    }
    c << "\nnamespace\n{\n// The declared classes of the reference members with a fixed entry.\nvoid InitializeCache()\n{\n"
         "    ObjectSerializers[4] = SaveTypeRegistry::Get(SaveType::Native(&NativeType::GameObject));\n"
         "    ObjectSerializers[3] = SaveTypeRegistry::Get(SaveType::Native(&NativeType::AudioClip));\n"
         "    ObjectSerializers[0] = SaveTypeRegistry::Get(SaveType::Native(&NativeType::Sprite));\n}\n} // namespace\n\n"
         "void RegisterSavedValueTypes()\n{\n    static bool s_Done = false;\n    if (s_Done)\n        return;\n    s_Done = true;\n"
         "    Managed::Image* image = Managed::CreateImage(\"VivovGame.SavedValues.dll\");\n";
    for (const Type* t : order)
        c << "    Managed::DefineValueType<SavedValues::" << t->Qualified() << ">(image, \"VivovGame.SavedValues" << (t->scope.empty() ? "" : "." + t->scope)
          << "\", \"" << t->name << "\", " << (HoldsReferences(*t) ? "true" : "false") << ");\n";
    c << "    SaveTypeRegistry::AddRoutines(nullptr, &InitializeCache);\n}\n} // namespace SaveTypeTable\n";
    return 0;
}
