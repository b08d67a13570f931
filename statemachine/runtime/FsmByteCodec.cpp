#include "statemachine/runtime/FsmByteCodec.h"

#include <bit>
#include <cstring>

#include "platform/managed/Exceptions.h"
#include "statemachine/runtime/Fsm.h"

namespace StateKit
{
namespace
{
void AppendLE(FsmBytes& out, uint32_t bits)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

void AppendFloat(FsmBytes& out, float v) { AppendLE(out, std::bit_cast<uint32_t>(v)); }

void Append(FsmBytes& out, const FsmBytes& more) { out.insert(out.end(), more.begin(), more.end()); }

void CheckRange(FsmByteView a, int32_t start, int32_t count)
{
    if (!a.present)
        Managed::RaiseArgumentNull("value");
    if (start < 0 || count < 0 || start > a.size || count > a.size - start)
        Managed::RaiseArgumentOutOfRange("startIndex");
}

uint32_t ReadLE(FsmByteView a, int32_t start)
{
    CheckRange(a, start, 4);
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(a.data[start + i]) << (8 * i);
    return v;
}

float ReadFloat(FsmByteView a, int32_t start) { return std::bit_cast<float>(ReadLE(a, start)); }

// The name part of a typed-variable record of value width k; a record shorter than its fixed part
// fails before anything is created.
Managed::String* RecordName(FsmByteView a, int32_t start, int32_t size, int32_t k)
{
    if (size < k + 1)
        Managed::RaiseArgumentOutOfRange("count");
    return FsmByteCodec::BytesToString(a, start + k + 1, size - k - 1);
}

template<class V, class ReadValue, class Lookup>
V* ReadVariable(Fsm* machine, FsmByteView a, int32_t start, int32_t size, int32_t k, ReadValue read, Lookup lookup)
{
    Managed::String* name = RecordName(a, start, size, k);
    if (name->GetLength() == 0)
    {
        V* v = Managed::New<V>();
        read(v);
        v->m_UseVariable = FsmByteCodec::BytesToBool(a, start + k);
        return v;
    }
    if (machine == nullptr)
        Managed::RaiseNullReference();
    return lookup(machine, name);
}

template<class V, class WriteValue>
FsmBytes WriteVariable(V* v, WriteValue write)
{
    if (v == nullptr)
        v = Managed::New<V>();
    FsmBytes out = write(v);
    Append(out, FsmByteCodec::BoolToBytes(v->m_UseVariable));
    Append(out, FsmByteCodec::StringToBytes(v->m_Name));
    return out;
}
} // namespace

FsmBytes FsmByteCodec::FloatToBytes(float v)
{
    FsmBytes out;
    AppendFloat(out, v);
    return out;
}

FsmBytes FsmByteCodec::IntToBytes(int32_t v)
{
    FsmBytes out;
    AppendLE(out, static_cast<uint32_t>(v));
    return out;
}

FsmBytes FsmByteCodec::BoolToBytes(bool v) { return FsmBytes{static_cast<uint8_t>(v ? 1 : 0)}; }

FsmBytes FsmByteCodec::StringToBytes(Managed::String* s)
{
    if (s == nullptr)
        return {};
    std::string utf8 = s->ToUTF8();
    return FsmBytes(utf8.begin(), utf8.end());
}

FsmBytes FsmByteCodec::Vector2ToBytes(float x, float y)
{
    FsmBytes out;
    AppendFloat(out, x);
    AppendFloat(out, y);
    return out;
}

FsmBytes FsmByteCodec::Vector3ToBytes(float x, float y, float z)
{
    FsmBytes out = Vector2ToBytes(x, y);
    AppendFloat(out, z);
    return out;
}

FsmBytes FsmByteCodec::Vector4ToBytes(float x, float y, float z, float w)
{
    FsmBytes out = Vector3ToBytes(x, y, z);
    AppendFloat(out, w);
    return out;
}

FsmBytes FsmByteCodec::RectToBytes(float x, float y, float width, float height) { return Vector4ToBytes(x, y, width, height); }
FsmBytes FsmByteCodec::QuaternionToBytes(float x, float y, float z, float w) { return Vector4ToBytes(x, y, z, w); }
FsmBytes FsmByteCodec::ColorToBytes(float r, float g, float b, float a) { return Vector4ToBytes(r, g, b, a); }

bool FsmByteCodec::EventToBytes(FsmEvent* event, FsmBytes& out)
{
    out.clear();
    if (event == nullptr)
        return false;
    out = StringToBytes(event->m_Name);
    return true;
}

FsmBytes FsmByteCodec::FloatVariableToBytes(FsmFloatVariable* v)
{
    return WriteVariable(v, [](FsmFloatVariable* x) { return FloatToBytes(x->get_Value()); });
}
FsmBytes FsmByteCodec::IntVariableToBytes(FsmIntVariable* v)
{
    return WriteVariable(v, [](FsmIntVariable* x) { return IntToBytes(x->get_Value()); });
}
FsmBytes FsmByteCodec::BoolVariableToBytes(FsmBoolVariable* v)
{
    return WriteVariable(v, [](FsmBoolVariable* x) { return BoolToBytes(x->get_Value()); });
}
FsmBytes FsmByteCodec::Vector2VariableToBytes(FsmVector2Variable* v)
{
    return WriteVariable(v, [](FsmVector2Variable* x) { return Vector2ToBytes(x->m_Value.x, x->m_Value.y); });
}
FsmBytes FsmByteCodec::Vector3VariableToBytes(FsmVector3Variable* v)
{
    return WriteVariable(v, [](FsmVector3Variable* x) { return Vector3ToBytes(x->m_Value.x, x->m_Value.y, x->m_Value.z); });
}
FsmBytes FsmByteCodec::RectVariableToBytes(FsmRectVariable* v)
{
    return WriteVariable(v, [](FsmRectVariable* x) {
        return RectToBytes(x->m_Value.m_XMin, x->m_Value.m_YMin, x->m_Value.m_Width, x->m_Value.m_Height);
    });
}
FsmBytes FsmByteCodec::QuaternionVariableToBytes(FsmQuaternionVariable* v)
{
    return WriteVariable(v, [](FsmQuaternionVariable* x) {
        return QuaternionToBytes(x->m_Value.x, x->m_Value.y, x->m_Value.z, x->m_Value.w);
    });
}
FsmBytes FsmByteCodec::ColorVariableToBytes(FsmColorVariable* v)
{
    if (v == nullptr)
    {
        // The default colour of a fresh variable is opaque black.
        v = Managed::New<FsmColorVariable>();
        v->m_Value = VivovEngine::Color(0.0f, 0.0f, 0.0f, 1.0f);
    }
    return WriteVariable(v, [](FsmColorVariable* x) { return ColorToBytes(x->m_Value.r, x->m_Value.g, x->m_Value.b, x->m_Value.a); });
}

float FsmByteCodec::BytesToFloat(FsmByteView a, int32_t start) { return ReadFloat(a, start); }
int32_t FsmByteCodec::BytesToInt(FsmByteView a, int32_t start) { return static_cast<int32_t>(ReadLE(a, start)); }

bool FsmByteCodec::BytesToBool(FsmByteView a, int32_t start)
{
    CheckRange(a, start, 1);
    return a.data[start] != 0;
}

VivovEngine::Vector2 FsmByteCodec::BytesToVector2(FsmByteView a, int32_t start)
{
    CheckRange(a, start, 8);
    return VivovEngine::Vector2(ReadFloat(a, start), ReadFloat(a, start + 4));
}

VivovEngine::Vector3 FsmByteCodec::BytesToVector3(FsmByteView a, int32_t start)
{
    CheckRange(a, start, 12);
    return VivovEngine::Vector3(ReadFloat(a, start), ReadFloat(a, start + 4), ReadFloat(a, start + 8));
}

VivovEngine::Vector4 FsmByteCodec::BytesToVector4(FsmByteView a, int32_t start)
{
    CheckRange(a, start, 16);
    return VivovEngine::Vector4(ReadFloat(a, start), ReadFloat(a, start + 4), ReadFloat(a, start + 8), ReadFloat(a, start + 12));
}

VivovEngine::Rect FsmByteCodec::BytesToRect(FsmByteView a, int32_t start)
{
    VivovEngine::Vector4 v = BytesToVector4(a, start);
    VivovEngine::Rect r;
    r.m_XMin = v.x;
    r.m_YMin = v.y;
    r.m_Width = v.z;
    r.m_Height = v.w;
    return r;
}

VivovEngine::Quaternion FsmByteCodec::BytesToQuaternion(FsmByteView a, int32_t start)
{
    VivovEngine::Vector4 v = BytesToVector4(a, start);
    return VivovEngine::Quaternion(v.x, v.y, v.z, v.w);
}

VivovEngine::Color FsmByteCodec::BytesToColor(FsmByteView a, int32_t start)
{
    VivovEngine::Vector4 v = BytesToVector4(a, start);
    return VivovEngine::Color(v.x, v.y, v.z, v.w);
}

Managed::String* FsmByteCodec::BytesToString(FsmByteView a)
{
    if (!a.present)
        Managed::RaiseArgumentNull("value");
    return BytesToString(a, 0, a.size);
}

Managed::String* FsmByteCodec::BytesToString(FsmByteView a, int32_t start, int32_t count)
{
    if (count == 0)
        return Managed::String::Empty();
    CheckRange(a, start, count);
    // String::New turns malformed sequences into U+FFFD, as the stored names expect.
    return Managed::String::New(std::string_view(reinterpret_cast<const char*>(a.data + start), static_cast<size_t>(count)));
}

FsmEvent* FsmByteCodec::BytesToEvent(FsmByteView a, int32_t start, int32_t size)
{
    Managed::String* name = BytesToString(a, start, size);
    if (name->GetLength() == 0)
        return nullptr;
    return FsmEvent::GetFsmEvent(name);
}

FsmFloatVariable* FsmByteCodec::BytesToFloatVariable(Fsm* machine, FsmByteView a, int32_t start, int32_t size)
{
    return ReadVariable<FsmFloatVariable>(
        machine, a, start, size, 4, [&](FsmFloatVariable* v) { v->m_Value = BytesToFloat(a, start); },
        [](Fsm* m, Managed::String* n) { return m->GetFsmFloat(n); });
}
FsmIntVariable* FsmByteCodec::BytesToIntVariable(Fsm* machine, FsmByteView a, int32_t start, int32_t size)
{
    return ReadVariable<FsmIntVariable>(
        machine, a, start, size, 4, [&](FsmIntVariable* v) { v->m_Value = BytesToInt(a, start); },
        [](Fsm* m, Managed::String* n) { return m->GetFsmInt(n); });
}
FsmBoolVariable* FsmByteCodec::BytesToBoolVariable(Fsm* machine, FsmByteView a, int32_t start, int32_t size)
{
    return ReadVariable<FsmBoolVariable>(
        machine, a, start, size, 1, [&](FsmBoolVariable* v) { v->m_Value = BytesToBool(a, start); },
        [](Fsm* m, Managed::String* n) { return m->GetFsmBool(n); });
}
FsmVector2Variable* FsmByteCodec::BytesToVector2Variable(Fsm* machine, FsmByteView a, int32_t start, int32_t size)
{
    return ReadVariable<FsmVector2Variable>(
        machine, a, start, size, 8, [&](FsmVector2Variable* v) { v->m_Value = BytesToVector2(a, start); },
        [](Fsm* m, Managed::String* n) { return m->GetFsmVector2(n); });
}
FsmVector3Variable* FsmByteCodec::BytesToVector3Variable(Fsm* machine, FsmByteView a, int32_t start, int32_t size)
{
    return ReadVariable<FsmVector3Variable>(
        machine, a, start, size, 12, [&](FsmVector3Variable* v) { v->m_Value = BytesToVector3(a, start); },
        [](Fsm* m, Managed::String* n) { return m->GetFsmVector3(n); });
}
FsmRectVariable* FsmByteCodec::BytesToRectVariable(Fsm* machine, FsmByteView a, int32_t start, int32_t size)
{
    return ReadVariable<FsmRectVariable>(
        machine, a, start, size, 16, [&](FsmRectVariable* v) { v->m_Value = BytesToRect(a, start); },
        [](Fsm* m, Managed::String* n) { return m->GetFsmRect(n); });
}
FsmQuaternionVariable* FsmByteCodec::BytesToQuaternionVariable(Fsm* machine, FsmByteView a, int32_t start, int32_t size)
{
    return ReadVariable<FsmQuaternionVariable>(
        machine, a, start, size, 16, [&](FsmQuaternionVariable* v) { v->m_Value = BytesToQuaternion(a, start); },
        [](Fsm* m, Managed::String* n) { return m->GetFsmQuaternion(n); });
}
FsmColorVariable* FsmByteCodec::BytesToColorVariable(Fsm* machine, FsmByteView a, int32_t start, int32_t size)
{
    return ReadVariable<FsmColorVariable>(
        machine, a, start, size, 16, [&](FsmColorVariable* v) { v->m_Value = BytesToColor(a, start); },
        [](Fsm* m, Managed::String* n) { return m->GetFsmColor(n); });
}

FsmBytes FsmByteCodec::ReadAllBytes(std::istream& stream)
{
    std::streampos saved = stream.tellg();
    struct Restore
    {
        std::istream& s;
        std::streampos p;
        ~Restore()
        {
            s.clear();
            s.seekg(p);
        }
    } restore{stream, saved};
    stream.seekg(0);
    FsmBytes buffer(4096);
    size_t count = 0;
    for (;;)
    {
        stream.read(reinterpret_cast<char*>(buffer.data() + count), static_cast<std::streamsize>(buffer.size() - count));
        std::streamsize got = stream.gcount();
        if (got <= 0)
            break;
        count += static_cast<size_t>(got);
        if (count == buffer.size())
        {
            int next = stream.get();
            if (next == std::char_traits<char>::eof())
                break;
            buffer.resize(buffer.size() * 2);
            buffer[count++] = static_cast<uint8_t>(next);
        }
    }
    buffer.resize(count);
    return buffer;
}
} // namespace StateKit
