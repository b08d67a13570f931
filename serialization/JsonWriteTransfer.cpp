#include "serialization/JsonWriteTransfer.h"

#include <cmath>
#include <cstdio>
#include <deque>
#include <vector>

// The printer writes NaN and the infinities as bare tokens (the reader accepts them back). Set as the
// default so that the indented printer, which cannot take the flag as an argument, gets it too.
#define RAPIDJSON_WRITE_DEFAULT_FLAGS rapidjson::kWriteNanAndInfFlag
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"

namespace
{
typedef rapidjson::Document Document;
typedef rapidjson::Value Value;

struct NamedObject
{
    Value value;
    core::string name;
};
} // namespace

struct JsonWriteTransfer::State
{
    Document document;
    // Values being filled, innermost last; a deque keeps their addresses while it grows.
    std::deque<Value> open;
    std::vector<Value*> parents;
    std::deque<NamedObject> named;
    std::vector<uint32_t> metaFlags;
    Value* current = nullptr;

    State()
    {
        document.SetObject();
        current = &document;
        parents.reserve(64);
        metaFlags.reserve(64);
        metaFlags.push_back(0);
    }

    void AppendChild(Value& parent, const char* name, Value& value)
    {
        if (parent.IsArray())
            parent.PushBack(value, document.GetAllocator());
        else if (parent.IsObject())
            parent.AddMember(Value(name, document.GetAllocator()), value, document.GetAllocator());
        else
            ErrorString("Unexpected node type.");
    }
};

JsonWriteTransfer::JsonWriteTransfer(uint32_t options) : m_Options(options), m_State(new State())
{
}

JsonWriteTransfer::~JsonWriteTransfer()
{
    delete m_State;
}

uint32_t JsonWriteTransfer::CurrentMetaFlags() const
{
    return m_State->metaFlags.back();
}

void JsonWriteTransfer::AddMetaFlag(uint32_t flags)
{
    m_State->metaFlags.back() |= flags;
}

bool JsonWriteTransfer::BeginValue(uint32_t metaFlags)
{
    if ((metaFlags & kObjectNameFlag) != 0 && (m_Options & kSkipNameFields) != 0)
        return false;
    State& s = *m_State;
    s.metaFlags.push_back(metaFlags | s.metaFlags.back());
    s.parents.push_back(s.current);
    s.open.emplace_back(rapidjson::kObjectType);
    s.current = &s.open.back();
    return true;
}

void JsonWriteTransfer::EndValue(const char* name)
{
    State& s = *m_State;
    Value* parent = s.parents.back();
    s.AppendChild(*parent, name, s.open.back());
    s.open.pop_back();
    s.parents.pop_back();
    s.metaFlags.pop_back();
    s.current = parent;
}

void JsonWriteTransfer::SetVersion(int version)
{
    char buffer[256];
    std::snprintf(buffer, sizeof(buffer), "%d", version);
    State& s = *m_State;
    Value text(buffer, s.document.GetAllocator());
    s.AppendChild(*s.current, "serializedVersion", text);
}

void JsonWriteTransfer::WriteNull()
{
    m_State->current->SetNull();
}

void JsonWriteTransfer::WriteBool(bool value)
{
    m_State->current->SetBool(value);
}

void JsonWriteTransfer::WriteInt(int32_t value)
{
    m_State->current->SetInt(value);
}

void JsonWriteTransfer::WriteUInt(uint32_t value)
{
    m_State->current->SetUint(value);
}

void JsonWriteTransfer::WriteInt64(int64_t value)
{
    m_State->current->SetInt64(value);
}

void JsonWriteTransfer::WriteUInt64(uint64_t value)
{
    m_State->current->SetUint64(value);
}

void JsonWriteTransfer::WriteDouble(double value)
{
    // Both zeros print as 0.0.
    if (value == 0.0)
        value = 0.0;
    m_State->current->SetDouble(value);
}

void JsonWriteTransfer::WriteString(const char* text)
{
    WriteString(text, text != nullptr ? std::strlen(text) : 0);
}

void JsonWriteTransfer::WriteString(const char* text, size_t length)
{
    m_State->current->SetString(text != nullptr ? text : "", static_cast<rapidjson::SizeType>(length), m_State->document.GetAllocator());
}

void JsonWriteTransfer::MakeArray()
{
    m_State->current->SetArray();
}

void JsonWriteTransfer::WriteReference(int32_t instanceID)
{
    int32_t fileID = instanceID;
    int64_t pathID = 0;
    if ((m_Options & kFileReferences) != 0)
        InstanceIDToFileAndPathID(instanceID, &fileID, &pathID);
    Transfer(fileID, "m_FileID");
    Transfer(pathID, "m_PathID");
}

void JsonWriteTransfer::WriteColor32(const ColorRGBA32& color)
{
    Transfer(color.r, "r");
    Transfer(color.g, "g");
    Transfer(color.b, "b");
    Transfer(color.a, "a");
}

void JsonWriteTransfer::BeginNamedObject(const char* name)
{
    State& s = *m_State;
    s.named.push_back(NamedObject{Value(rapidjson::kObjectType), core::string(name != nullptr ? name : "")});
    s.current = &s.named.back().value;
}

void JsonWriteTransfer::EndNamedObject()
{
    State& s = *m_State;
    if (s.named.empty())
        return;
    Value* parent = s.named.size() >= 2 ? &s.named[s.named.size() - 2].value : static_cast<Value*>(&s.document);
    s.AppendChild(*parent, s.named.back().name.c_str(), s.named.back().value);
    s.named.pop_back();
    s.current = parent;
}

void JsonWriteTransfer::OutputToString(core::string& text, bool pretty) const
{
    rapidjson::StringBuffer buffer;
    if (pretty)
    {
        rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
        writer.SetIndent(' ', 4);
        m_State->document.Accept(writer);
    }
    else
    {
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        m_State->document.Accept(writer);
    }
    text.assign(buffer.GetString(), buffer.GetSize());
}
