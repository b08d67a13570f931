#include "serialization/JsonReadTransfer.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include <rapidjson/document.h>
#include <rapidjson/reader.h>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Utilities/Word.h"
#include "serialization/SerializationTypes.h"
#include "serialization/TransferRegistries.h"

namespace
{
typedef rapidjson::Document Document;
typedef rapidjson::Value Value;

const Value* AsValue(const void* node)
{
    return static_cast<const Value*>(node);
}

// Forwards the parser's events to the document while counting open objects and arrays; refusing a
// level beyond the limit stops the parse with the handler error.
struct DepthLimitedHandler
{
    Document& document;
    int depth = 0;

    bool Null() { return document.Null(); }
    bool Bool(bool b) { return document.Bool(b); }
    bool Int(int i) { return document.Int(i); }
    bool Uint(unsigned u) { return document.Uint(u); }
    bool Int64(int64_t i) { return document.Int64(i); }
    bool Uint64(uint64_t u) { return document.Uint64(u); }
    bool Double(double d) { return document.Double(d); }
    bool RawNumber(const char* s, rapidjson::SizeType n, bool copy) { return document.RawNumber(s, n, copy); }
    bool String(const char* s, rapidjson::SizeType n, bool copy) { return document.String(s, n, copy); }
    bool Key(const char* s, rapidjson::SizeType n, bool copy) { return document.Key(s, n, copy); }
    bool StartObject()
    {
        if (++depth > JsonReadTransfer::kMaxNestingDepth)
            return false;
        return document.StartObject();
    }
    bool EndObject(rapidjson::SizeType n)
    {
        --depth;
        return document.EndObject(n);
    }
    bool StartArray()
    {
        if (++depth > JsonReadTransfer::kMaxNestingDepth)
            return false;
        return document.StartArray();
    }
    bool EndArray(rapidjson::SizeType n)
    {
        --depth;
        return document.EndArray(n);
    }
};

// A double as an unsigned 32-bit value: fraction dropped, negatives (and NaN) 0, large values
// saturated.
uint32_t ToU32(double d)
{
    if (!(d > 0.0))
        return 0;
    if (d >= 4294967296.0)
        return 0xFFFFFFFFu;
    return static_cast<uint32_t>(d);
}

int32_t SignedFromNode(const Value& v)
{
    if (v.IsInt())
        return v.GetInt();
    if (v.IsNumber())
        return static_cast<int32_t>(ToU32(v.GetDouble()));
    if (v.IsString())
        return StringToInt(v.GetString(), v.GetStringLength());
    return 0;
}

uint32_t UnsignedFromNode(const Value& v)
{
    if (v.IsUint())
        return v.GetUint();
    if (v.IsNumber())
        return ToU32(v.GetDouble());
    if (v.IsString())
        return static_cast<uint32_t>(StringToInt(v.GetString(), v.GetStringLength()));
    return 0;
}

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A 64-bit value carried as 16 hexadecimal digits, bytes in memory order. Anything else (a short
// text, a stray character, a node that is not a string) leaves the value unchanged.
template<class T>
void ReadHex64(const Value& v, T& value)
{
    if (!v.IsString() || v.GetStringLength() != 16)
        return;
    const char* text = v.GetString();
    unsigned char bytes[8];
    for (int i = 0; i < 8; ++i)
    {
        const int hi = HexDigit(text[2 * i]);
        const int lo = HexDigit(text[2 * i + 1]);
        if (hi < 0 || lo < 0)
            return;
        bytes[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    std::memcpy(&value, bytes, 8);
}
} // namespace

JsonReadTransfer::JsonReadTransfer(char* text, uint32_t flags, bool inSitu) : m_Flags(flags)
{
    Parse(text, inSitu);
}

JsonReadTransfer::JsonReadTransfer(const char* text, uint32_t flags) : m_Flags(flags)
{
    Parse(const_cast<char*>(text != nullptr ? text : ""), false);
}

JsonReadTransfer::~JsonReadTransfer()
{
    delete static_cast<Document*>(m_Document);
    delete[] m_OwnedText;
}

void JsonReadTransfer::Parse(char* text, bool inSitu)
{
    m_Entries.reserve(64);
    m_Entries.push_back(Entry{-1, 0});
    Document* document = new Document();
    m_Document = document;
    if (text == nullptr)
        text = const_cast<char*>("");

    constexpr unsigned kFlags = rapidjson::kParseNanAndInfFlag;
    rapidjson::ParseResult result;
    auto generate = [&](Document& d) {
        DepthLimitedHandler handler{d};
        rapidjson::Reader reader;
        if (inSitu)
        {
            rapidjson::InsituStringStream stream(text);
            result = reader.Parse<kFlags | rapidjson::kParseInsituFlag>(stream, handler);
        }
        else
        {
            rapidjson::StringStream stream(text);
            result = reader.Parse<kFlags>(stream, handler);
        }
        return !result.IsError();
    };
    document->Populate(generate);
    m_ParseError = result.IsError() ? static_cast<int>(result.Code()) : 0;
    m_ParseErrorOffset = result.IsError() ? result.Offset() : 0;
    if (m_ParseError != 0)
        document->SetNull();
    m_CurrentNode = document;
}

bool JsonReadTransfer::IsRootObject() const
{
    return m_ParseError == 0 && static_cast<const Document*>(m_Document)->IsObject();
}

void JsonReadTransfer::AddMetaFlag(uint32_t flags)
{
    m_Entries.back().metaFlags |= flags;
}

const void* JsonReadTransfer::FindMember(const char* typeName, const void* node, const char* name) const
{
    const Value& object = *AsValue(node);
    const size_t length = std::strlen(name);
    for (Value::ConstMemberIterator it = object.MemberBegin(); it != object.MemberEnd(); ++it)
        if (it->name.GetStringLength() == length && std::memcmp(it->name.GetString(), name, length) == 0)
            return &it->value;
    if (typeName == nullptr)
        return nullptr;
    const AllowedNameSet* formerNames = FindAllowedNameConversions(GetAllowedNameConversions(), typeName, name);
    if (formerNames == nullptr)
        return nullptr;
    for (const std::string& former : *formerNames)
        for (Value::ConstMemberIterator it = object.MemberBegin(); it != object.MemberEnd(); ++it)
            if (it->name.GetStringLength() == former.size() && std::memcmp(it->name.GetString(), former.data(), former.size()) == 0)
                return &it->value;
    return nullptr;
}

bool JsonReadTransfer::BeginField(const char* name, const char* typeName, uint32_t metaFlags, Frame& saved)
{
    m_DidReadLastField = false;
    if ((metaFlags & kObjectNameFlag) != 0 && (m_Flags & kSkipNameFields) != 0)
        return false;
    if (m_CurrentNode == nullptr || !AsValue(m_CurrentNode)->IsObject())
        return false;
    const void* member = FindMember(m_CurrentTypeName, m_CurrentNode, name);
    if (member == nullptr)
        return false;
    saved = Frame{m_CurrentNode, m_CurrentTypeName};
    m_CurrentNode = member;
    m_CurrentTypeName = typeName;
    m_Entries.push_back(Entry{-1, metaFlags | m_Entries.back().metaFlags});
    return true;
}

void JsonReadTransfer::EndField(const Frame& saved)
{
    m_Entries.pop_back();
    m_CurrentNode = saved.node;
    m_CurrentTypeName = saved.typeName;
    m_DidReadLastField = true;
}

int JsonReadTransfer::GetDataVersion()
{
    Entry& top = m_Entries.back();
    if (top.dataVersion != -1)
        return top.dataVersion;
    int32_t version = 1;
    const Value* node = AsValue(m_CurrentNode);
    if (node != nullptr && node->IsObject())
    {
        Value::ConstMemberIterator it = node->FindMember("serializedVersion");
        if (it != node->MemberEnd())
        {
            const Value& v = it->value;
            if (v.IsInt())
                version = v.GetInt();
            else if (v.IsNumber())
                version = static_cast<int32_t>(ToU32(v.GetDouble()));
            else if (v.IsString())
                version = StringToInt(v.GetString(), v.GetStringLength());
            else
                version = 0;
        }
    }
    top.dataVersion = version;
    return version;
}

JsonReadTransfer::NodeKind JsonReadTransfer::CurrentKind() const
{
    const Value* v = AsValue(m_CurrentNode);
    if (v == nullptr)
        return kNodeNone;
    switch (v->GetType())
    {
        case rapidjson::kNullType: return kNodeNull;
        case rapidjson::kFalseType:
        case rapidjson::kTrueType: return kNodeBool;
        case rapidjson::kObjectType: return kNodeObject;
        case rapidjson::kArrayType: return kNodeArray;
        case rapidjson::kStringType: return kNodeString;
        case rapidjson::kNumberType: return kNodeNumber;
    }
    return kNodeNone;
}

size_t JsonReadTransfer::CurrentArraySize() const
{
    const Value* v = AsValue(m_CurrentNode);
    return v != nullptr && v->IsArray() ? v->Size() : 0;
}

JsonReadTransfer::Frame JsonReadTransfer::EnterElement(size_t index, const char* typeName)
{
    Frame saved{m_CurrentNode, m_CurrentTypeName};
    const Value* v = AsValue(m_CurrentNode);
    m_CurrentNode = v != nullptr && v->IsArray() && index < v->Size() ? &(*v)[static_cast<rapidjson::SizeType>(index)] : nullptr;
    m_CurrentTypeName = typeName;
    return saved;
}

void JsonReadTransfer::Restore(const Frame& saved)
{
    m_CurrentNode = saved.node;
    m_CurrentTypeName = saved.typeName;
}

void JsonReadTransfer::ReportUnexpectedNode()
{
    ErrorString("Unexpected node type.");
}

// ---- scalars ----------------------------------------------------------------------------------

void JsonReadTransfer::ReadScalar(bool& value)
{
    const Value* v = AsValue(m_CurrentNode);
    if (v == nullptr)
        return;
    if (v->IsNumber())
        value = v->GetDouble() != 0.0;
    else if (v->IsString())
        value = StrICmp(v->GetString(), "true") == 0;
    else if (v->IsBool())
        value = v->GetBool();
    else
        value = false;
}

void JsonReadTransfer::ReadScalar(char& value)
{
    int8_t v = static_cast<int8_t>(value);
    ReadScalar(v);
    value = static_cast<char>(v);
}

void JsonReadTransfer::ReadScalar(int8_t& value)
{
    if (const Value* v = AsValue(m_CurrentNode))
        value = static_cast<int8_t>(SignedFromNode(*v));
}

void JsonReadTransfer::ReadScalar(int16_t& value)
{
    if (const Value* v = AsValue(m_CurrentNode))
        value = static_cast<int16_t>(SignedFromNode(*v));
}

void JsonReadTransfer::ReadScalar(int32_t& value)
{
    if (const Value* v = AsValue(m_CurrentNode))
        value = SignedFromNode(*v);
}

void JsonReadTransfer::ReadScalar(uint8_t& value)
{
    const Value* v = AsValue(m_CurrentNode);
    if (v == nullptr)
        return;
    const bool boolInByte = (CurrentMetaFlags() & kBoolInUInt8Flag) != 0;
    if (boolInByte && v->IsString())
    {
        if (StrICmp(v->GetString(), "true") == 0)
        {
            value = 1;
            return;
        }
        if (StrICmp(v->GetString(), "false") == 0)
        {
            value = 0;
            return;
        }
    }
    if (v->IsBool())
        value = boolInByte && v->GetBool() ? 1 : 0;
    else
        value = static_cast<uint8_t>(UnsignedFromNode(*v));
}

void JsonReadTransfer::ReadScalar(uint16_t& value)
{
    if (const Value* v = AsValue(m_CurrentNode))
        value = static_cast<uint16_t>(UnsignedFromNode(*v));
}

void JsonReadTransfer::ReadScalar(uint32_t& value)
{
    if (const Value* v = AsValue(m_CurrentNode))
        value = UnsignedFromNode(*v);
}

void JsonReadTransfer::ReadScalar(int64_t& value)
{
    const Value* v = AsValue(m_CurrentNode);
    if (v == nullptr)
        return;
    if ((CurrentMetaFlags() & kHexInt64Flag) != 0)
        ReadHex64(*v, value);
    else if (v->IsInt64())
        value = v->GetInt64();
    else if (v->IsNumber())
        value = ToU32(v->GetDouble());
    else if (v->IsString())
        value = StringToSInt64(v->GetString(), v->GetStringLength());
}

void JsonReadTransfer::ReadScalar(uint64_t& value)
{
    const Value* v = AsValue(m_CurrentNode);
    if (v == nullptr)
        return;
    if ((CurrentMetaFlags() & kHexInt64Flag) != 0)
        ReadHex64(*v, value);
    else if (v->IsUint64())
        value = v->GetUint64();
    else if (v->IsNumber())
        value = ToU32(v->GetDouble());
    else if (v->IsString())
        value = static_cast<uint64_t>(StringToSInt64(v->GetString(), v->GetStringLength()));
}

void JsonReadTransfer::ReadScalar(float& value)
{
    const Value* v = AsValue(m_CurrentNode);
    if (v == nullptr)
        return;
    if (v->IsNumber())
        value = static_cast<float>(v->GetDouble());
    else if (v->IsString())
        value = StringToFloat(v->GetString());
    else
        value = 0.0f;
}

void JsonReadTransfer::ReadScalar(double& value)
{
    const Value* v = AsValue(m_CurrentNode);
    if (v == nullptr)
        return;
    if (v->IsNumber())
        value = v->GetDouble();
    else if (v->IsString())
        value = static_cast<double>(StringToFloat(v->GetString()));
    else
        value = 0.0;
}

void JsonReadTransfer::ReadScalar(core::string& value)
{
    const Value* v = AsValue(m_CurrentNode);
    if (v == nullptr)
        return;
    char buffer[64];
    if (v->IsString())
    {
        value.assign(v->GetString(), v->GetStringLength());
        return;
    }
    if (v->IsInt())
        std::snprintf(buffer, sizeof(buffer), "%i", v->GetInt());
    else if (v->IsUint())
        std::snprintf(buffer, sizeof(buffer), "%u", v->GetUint());
    else if (v->IsInt64())
        std::snprintf(buffer, sizeof(buffer), "%lli", static_cast<long long>(v->GetInt64()));
    else if (v->IsUint64())
        std::snprintf(buffer, sizeof(buffer), "%llu", static_cast<unsigned long long>(v->GetUint64()));
    else if (v->IsNumber())
    {
        // "%f" of a huge double needs more than a small buffer.
        const int n = std::snprintf(nullptr, 0, "%f", v->GetDouble());
        value.resize(static_cast<size_t>(n));
        std::snprintf(value.begin(), static_cast<size_t>(n) + 1, "%f", v->GetDouble());
        return;
    }
    else if (v->IsBool())
        std::snprintf(buffer, sizeof(buffer), "%s", v->GetBool() ? "true" : "false");
    else
        buffer[0] = 0;
    value.assign(buffer);
}

// ---- compound values with a JSON form of their own -----------------------------------------------

void JsonReadTransfer::ReadReference(int32_t& instanceID)
{
    if ((m_Flags & kFileReferences) != 0)
    {
        int32_t fileID = 0;
        int64_t pathID = 0;
        Transfer(fileID, "m_FileID", kNotAnimatableFlag | kHideInEditorFlag);
        Transfer(pathID, "m_PathID", kNotAnimatableFlag | kHideInEditorFlag);
        instanceID = FileAndPathIDToInstanceID(fileID, pathID);
    }
    else
    {
        Transfer(instanceID, "m_FileID", kNotAnimatableFlag | kHideInEditorFlag);
        int64_t ignored = 0;
        Transfer(ignored, "m_PathID");
    }
}

void JsonReadTransfer::ReadColor32(ColorRGBA32& color)
{
    Transfer(color.r, "r");
    Transfer(color.g, "g");
    Transfer(color.b, "b");
    Transfer(color.a, "a");
}

void JsonReadTransfer::ReadGradient(Gradient& g)
{
    static const char* const kKeys[8] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
    static const char* const kColorTimes[8] = {"ctime0", "ctime1", "ctime2", "ctime3", "ctime4", "ctime5", "ctime6", "ctime7"};
    static const char* const kAlphaTimes[8] = {"atime0", "atime1", "atime2", "atime3", "atime4", "atime5", "atime6", "atime7"};
    SetVersion(2);
    if (GetDataVersion() > 1)
    {
        for (int i = 0; i < 8; ++i)
            Transfer(g.m_Keys[i], kKeys[i], kHideInEditorFlag);
    }
    else
    {
        // Older data held byte colours; an absent key takes the previous key's colour.
        ColorRGBA32 c(0, 0, 0, 0);
        for (int i = 0; i < 8; ++i)
        {
            Transfer(c, kKeys[i], kHideInEditorFlag);
            g.m_Keys[i] = ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
        }
    }
    for (int i = 0; i < 8; ++i)
        Transfer(g.m_ColorTimes[i], kColorTimes[i], kHideInEditorFlag);
    for (int i = 0; i < 8; ++i)
        Transfer(g.m_AlphaTimes[i], kAlphaTimes[i], kHideInEditorFlag);
    Transfer(g.m_Mode, "m_Mode", kHideInEditorFlag);
    Transfer(g.m_NumColorKeys, "m_NumColorKeys", kHideInEditorFlag);
    Transfer(g.m_NumAlphaKeys, "m_NumAlphaKeys", kHideInEditorFlag);
    g.ValidateColorKeys();
    g.ValidateAlphaKeys();
}
