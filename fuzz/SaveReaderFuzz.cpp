// vivov: own unit (its file-scope names clash with other test files in a batch)
// fuzz-deps: vivov_game_serializer
// Fuzz target for the save reader: a save is outside input (it may come from another app of the
// series), so every byte sequence must either read or be refused with SaveDataError; nothing may
// crash, hang, read outside the data or allocate from an unchecked count.

#include "fuzz/SaveReaderFuzz.h"

#include <cstring>
#include <functional>
#include <optional>
#include <string_view>

#include "Runtime/Logging/LogAssert.h"
#include "game/serializer/BlittableSerializers.h"
#include "game/serializer/NestedSerializers.h"
#include "game/serializer/SaveDataError.h"
#include "game/serializer/TaggedBinaryReader.h"
#include "game/serializer/TaggedBinaryWriter.h"

namespace
{
// Field tags of the sample record; the fuzz body dispatches on tag modulo kKindCount.
enum FieldKind : int32_t
{
    kBool, kByte, kSByte, kChar, kShort, kUShort, kInt, kUInt, kLong, kULong, kFloat, kDouble,
    kDecimal, kVector2, kVector2Int, kVector3, kVector3Int, kVector4, kQuaternion, kColor,
    kColor32, kRect, kRectInt, kString, kStringArray, kIntArray, kVector3List, kDecimalArray,
    kNestedObject, kNestedObjectList, kNestedValueArray, kMarker, kKindCount,
    // Tags of these residues are unknown to the record and stepped over.
    kTagModulus = kKindCount + 4
};

template <class E>
struct FuzzVector
{
    std::vector<E> items;
};

// What the readers made during one input, freed when it is done.
std::vector<std::function<void()>> g_Cleanup;
} // namespace

template <class E>
struct SaveContainer<FuzzVector<E>>
{
    using Element = E;
    static int32_t Count(const FuzzVector<E>* c) { return static_cast<int32_t>(c->items.size()); }
    static E Get(const FuzzVector<E>* c, int32_t i) { return c->items[static_cast<size_t>(i)]; }
    static const E* Data(const FuzzVector<E>* c) { return c->items.data(); }
    static FuzzVector<E>* CreateForRead(int32_t n)
    {
        auto* c = new FuzzVector<E>();
        c->items.reserve(static_cast<size_t>(n));
        g_Cleanup.push_back([c] { delete c; });
        return c;
    }
    static void Store(FuzzVector<E>* c, int32_t, const E& v) { c->items.push_back(v); }
    static FuzzVector<E>* CreateFilled(int32_t n, E** data)
    {
        FuzzVector<E>* c = CreateForRead(n);
        c->items.resize(static_cast<size_t>(n));
        *data = c->items.data();
        return c;
    }
};

namespace
{
struct FuzzSaveContext
{
    TaggedBinaryWriter writer{ 0 };
    TaggedBinaryWriter& GetWriter() { return writer; }
};

struct FuzzLoadContext
{
    TaggedBinaryReader reader;
    TaggedBinaryReader& GetReader() { return reader; }
};

struct Node
{
    int32_t value = 0;
};

void ReadBody(FuzzLoadContext& context, int32_t end);

Node* ReadNode(Node* existing, FuzzLoadContext& context, int32_t end)
{
    static Node s_Scratch;
    ReadBody(context, end);
    return existing ? existing : &s_Scratch;
}

Node ReadNodeValue(FuzzLoadContext& context, int32_t end)
{
    ReadBody(context, end);
    return Node();
}

void WriteNode(Node* node, FuzzSaveContext& context)
{
    context.GetWriter().WriteInt(kInt, node->value);
}

void WriteNodeValue(Node node, FuzzSaveContext& context)
{
    context.GetWriter().WriteInt(kInt, node.value);
}

using NodeObjects = NestedObjectSerializer<Node, FuzzSaveContext, FuzzLoadContext>;
using NodeValues = NestedValueSerializer<Node, FuzzSaveContext, FuzzLoadContext>;

// The field loop of a record reader, reading each field with the reader its tag selects.
void ReadBody(FuzzLoadContext& context, int32_t end)
{
    TaggedBinaryReader& r = context.GetReader();
    while (r.HasMore(end))
    {
        const int32_t tag = r.ReadInt32();
        const uint32_t kind = static_cast<uint32_t>(tag) % kTagModulus;
        switch (kind)
        {
        case kBool: r.ReadBoolField(); break;
        case kByte: r.ReadByteField(); break;
        case kSByte: r.ReadSByteField(); break;
        case kChar: r.ReadCharField(); break;
        case kShort: r.ReadShortField(); break;
        case kUShort: r.ReadUShortField(); break;
        case kInt: r.ReadIntField(); break;
        case kUInt: r.ReadUIntField(); break;
        case kLong: r.ReadLongField(); break;
        case kULong: r.ReadULongField(); break;
        case kFloat: r.ReadFloatField(); break;
        case kDouble: r.ReadDoubleField(); break;
        case kDecimal: r.ReadDecimalField(); break;
        case kVector2: r.ReadVector2Field(); break;
        case kVector2Int: r.ReadVector2IntField(); break;
        case kVector3: r.ReadVector3Field(); break;
        case kVector3Int: r.ReadVector3IntField(); break;
        case kVector4: r.ReadVector4Field(); break;
        case kQuaternion: r.ReadQuaternionField(); break;
        case kColor: r.ReadColorField(); break;
        case kColor32: r.ReadColor32Field(); break;
        case kRect: r.ReadRectField(); break;
        case kRectInt: r.ReadRectIntField(); break;
        case kString: r.ReadStringField(); break;
        case kStringArray:
        {
            std::vector<std::u16string> items;
            r.ReadStringCollection([&](int32_t count) { items.reserve(static_cast<size_t>(count)); },
                                   [&](const uint8_t* units, int32_t n) {
                                       std::u16string s(static_cast<size_t>(n), u'\0');
                                       if (n > 0)
                                           std::memcpy(s.data(), units, static_cast<size_t>(n) * 2);
                                       items.push_back(std::move(s));
                                   });
            break;
        }
        case kIntArray: ReadBlittableArray<FuzzVector<int32_t>>(r); break;
        case kVector3List: ReadBlittableList<FuzzVector<Vector3f>>(r); break;
        case kDecimalArray: r.ReadDecimalBlock(); break;
        case kNestedObject:
        {
            Node existing;
            NodeObjects::Read(&existing, context, &ReadNode);
            break;
        }
        case kNestedObjectList: NodeObjects::ReadList<FuzzVector<Node*>>(context, &ReadNode); break;
        case kNestedValueArray: NodeValues::ReadArray<FuzzVector<Node>>(context, &ReadNodeValue); break;
        case kMarker: r.Skip(4); break;
        default: r.SkipField(); break;
        }
        // The invariant every read keeps: the cursor never leaves the data.
        if (r.GetPosition() < 0 || r.GetPosition() > r.GetLength())
            __builtin_trap();
    }
}

bool QuietConsole(int32_t, const char*, va_list)
{
    return false;
}
} // namespace

bool SaveReaderFuzzOneInput(const uint8_t* data, size_t size)
{
    if (size > 0x7FFFFFFF)
        return false;
    FuzzLoadContext context;
    bool read = true;
    try
    {
        context.reader.SetBuffer(data, size, static_cast<int32_t>(size));
        ReadBody(context, context.reader.GetLength());
    }
    catch (const SaveDataError&)
    {
        // Refused: the load driver keeps the previous save.
        read = false;
    }
    for (auto& free : g_Cleanup)
        free();
    g_Cleanup.clear();
    return read;
}

std::vector<uint8_t> BuildSaveReaderSample()
{
    FuzzSaveContext context;
    TaggedBinaryWriter& w = context.writer;
    w.WriteBool(kBool, true);
    w.WriteByteField(kByte, 7);
    w.WriteSByte(kSByte, -7);
    w.WriteChar(kChar, u'x');
    w.WriteShort(kShort, -300);
    w.WriteUShort(kUShort, 300);
    w.WriteInt(kInt, 123456);
    w.WriteUInt(kUInt, 0xFEDCBA98u);
    w.WriteLong(kLong, -1);
    w.WriteULong(kULong, 1);
    w.WriteFloat(kFloat, 0.25f);
    w.WriteDouble(kDouble, 1e300);
    w.WriteDecimal(kDecimal, SaveDecimal{ 1, 2, 3, 0x00030000 });
    w.WriteVector2(kVector2, Vector2f(1, 2));
    w.WriteVector2Int(kVector2Int, SaveVector2Int{ 3, 4 });
    w.WriteVector3(kVector3, Vector3f(1, 2, 3));
    w.WriteVector3Int(kVector3Int, SaveVector3Int{ 4, 5, 6 });
    w.WriteVector4(kVector4, Vector4f(1, 2, 3, 4));
    w.WriteQuaternion(kQuaternion, Quaternionf(0, 0, 0, 1));
    w.WriteColor(kColor, SaveColor{ 1, 0, 0, 1 });
    w.WriteColor32(kColor32, SaveColor32{ 1, 2, 3, 4 });
    w.WriteRect(kRect, SaveRect{ 0, 0, 1, 1 });
    w.WriteRectInt(kRectInt, SaveRectInt{ 0, 0, 2, 2 });
    w.WriteString(kString, u"sample");
    w.WriteString(kString + kTagModulus, std::nullopt);
    const std::optional<std::u16string_view> strings[] = { u"a", std::nullopt, u"bcd" };
    w.WriteStringCollection(kStringArray, 3, [&](int32_t i) { return strings[i]; });
    const int32_t ints[] = { 1, 2, 3 };
    w.WriteBlittable(kIntArray, ints, 3);
    const Vector3f vectors[] = { Vector3f(1, 1, 1), Vector3f(2, 2, 2) };
    w.WriteBlittable(kVector3List, vectors, 2);
    const SaveDecimal decimals[] = { SaveDecimal{ 5, 0, 0, 0 } };
    w.WriteDecimalCollection(kDecimalArray, decimals, 1);
    Node a{ 1 }, b{ 2 };
    NodeObjects::Write(kNestedObject, &a, context, &WriteNode);
    NodeObjects::Write(kNestedObject, nullptr, context, &WriteNode);
    FuzzVector<Node*> objects{ { &a, nullptr, &b } };
    NodeObjects::WriteList(kNestedObjectList, &objects, context, &WriteNode);
    FuzzVector<Node> values{ { a, b } };
    NodeValues::WriteArray(kNestedValueArray, &values, context, &WriteNodeValue);
    w.WriteMarker(kMarker);
    w.WriteNull(kKindCount);   // an unknown null field
    w.WriteFloat(kKindCount + 1, 2.0f);   // an unknown field
    return std::vector<uint8_t>(w.GetBuffer(), w.GetBuffer() + w.GetLength());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_Quiet = [] {
        // Null fields log their length; keep the fuzzer's output readable.
        SetConsoleHook(QuietConsole);
        return true;
    }();
    (void)s_Quiet;
    SaveReaderFuzzOneInput(data, size);
    return 0;
}
