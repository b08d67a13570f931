#pragma once
// The byte layout of parameters kept in an action record's byte store: little-endian numbers,
// floats in fixed order for the engine's value types, UTF-8 text without prefix or terminator,
// and typed-variable records (value, use-variable byte, name filling the rest of the range).
// Readers check every range against the array before touching it and raise the managed
// argument-out-of-range failure instead of reading past the end.

#include <cstdint>
#include <istream>
#include <vector>

#include "scripting/engine/Color.h"
#include "scripting/engine/Quaternion.h"
#include "scripting/engine/Rect.h"
#include "scripting/engine/Vector.h"
#include "statemachine/runtime/FsmVariables.h"

namespace StateKit
{
class Fsm;
class FsmEvent;

using FsmBytes = std::vector<uint8_t>;

// A read-only view of a byte array; data may be null only when size is 0 and nothing is read.
struct FsmByteView
{
    const uint8_t* data = nullptr;
    int32_t size = 0;
    bool present = true;
};

class FsmByteCodec
{
public:
    static FsmBytes FloatToBytes(float v);
    static FsmBytes IntToBytes(int32_t v);
    static FsmBytes BoolToBytes(bool v);
    static FsmBytes StringToBytes(Managed::String* s);
    static FsmBytes Vector2ToBytes(float x, float y);
    static FsmBytes Vector3ToBytes(float x, float y, float z);
    static FsmBytes Vector4ToBytes(float x, float y, float z, float w);
    static FsmBytes RectToBytes(float x, float y, float width, float height);
    static FsmBytes QuaternionToBytes(float x, float y, float z, float w);
    static FsmBytes ColorToBytes(float r, float g, float b, float a);
    // No event gives no sequence (false); the caller then records a zero-size range.
    static bool EventToBytes(FsmEvent* event, FsmBytes& out);

    static FsmBytes FloatVariableToBytes(FsmFloatVariable* v);
    static FsmBytes IntVariableToBytes(FsmIntVariable* v);
    static FsmBytes BoolVariableToBytes(FsmBoolVariable* v);
    static FsmBytes Vector2VariableToBytes(FsmVector2Variable* v);
    static FsmBytes Vector3VariableToBytes(FsmVector3Variable* v);
    static FsmBytes RectVariableToBytes(FsmRectVariable* v);
    static FsmBytes QuaternionVariableToBytes(FsmQuaternionVariable* v);
    static FsmBytes ColorVariableToBytes(FsmColorVariable* v);

    static float BytesToFloat(FsmByteView a, int32_t start);
    static int32_t BytesToInt(FsmByteView a, int32_t start);
    static bool BytesToBool(FsmByteView a, int32_t start);
    static VivovEngine::Vector2 BytesToVector2(FsmByteView a, int32_t start);
    static VivovEngine::Vector3 BytesToVector3(FsmByteView a, int32_t start);
    static VivovEngine::Vector4 BytesToVector4(FsmByteView a, int32_t start);
    static VivovEngine::Rect BytesToRect(FsmByteView a, int32_t start);
    static VivovEngine::Quaternion BytesToQuaternion(FsmByteView a, int32_t start);
    static VivovEngine::Color BytesToColor(FsmByteView a, int32_t start);
    static Managed::String* BytesToString(FsmByteView a);
    static Managed::String* BytesToString(FsmByteView a, int32_t start, int32_t count);
    static FsmEvent* BytesToEvent(FsmByteView a, int32_t start, int32_t size);

    static FsmFloatVariable* BytesToFloatVariable(Fsm* machine, FsmByteView a, int32_t start, int32_t size);
    static FsmIntVariable* BytesToIntVariable(Fsm* machine, FsmByteView a, int32_t start, int32_t size);
    static FsmBoolVariable* BytesToBoolVariable(Fsm* machine, FsmByteView a, int32_t start, int32_t size);
    static FsmVector2Variable* BytesToVector2Variable(Fsm* machine, FsmByteView a, int32_t start, int32_t size);
    static FsmVector3Variable* BytesToVector3Variable(Fsm* machine, FsmByteView a, int32_t start, int32_t size);
    static FsmRectVariable* BytesToRectVariable(Fsm* machine, FsmByteView a, int32_t start, int32_t size);
    static FsmQuaternionVariable* BytesToQuaternionVariable(Fsm* machine, FsmByteView a, int32_t start, int32_t size);
    static FsmColorVariable* BytesToColorVariable(Fsm* machine, FsmByteView a, int32_t start, int32_t size);

    // The whole content of a seekable stream; its position is put back afterwards, also on failure.
    static FsmBytes ReadAllBytes(std::istream& stream);
};
} // namespace StateKit
