#pragma once
// Engine-side forms of the script value types that have no engine value of their own here: each has
// the memory layout of its script struct (so a field or an array is transferred in place) and the
// stored shape the engine gives that type (type name, members, version).

#include <cstdint>
#include <vector>

#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/Word.h"
#include "serialization/SerializationTypes.h"
#include "serialization/TransferBase.h"
#include "serialization/TransferFlags.h"

template<class TF>
constexpr bool IsJsonTransfer()
{
    if constexpr (requires { TF::kIsJson; })
        return TF::kIsJson;
    else
        return false;
}

// Script Vector2Int.
struct ScriptInt2
{
    int32_t x = 0, y = 0;
    static const char* GetTypeString() { return "int2_storage"; }
    template<class TF>
    void Transfer(TF& transfer)
    {
        transfer.AddMetaFlag(kCompactValueFlag);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
    }
};

// Script Vector3Int.
struct ScriptInt3
{
    int32_t x = 0, y = 0, z = 0;
    static const char* GetTypeString() { return "int3_storage"; }
    template<class TF>
    void Transfer(TF& transfer)
    {
        transfer.AddMetaFlag(kCompactValueFlag);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(z, "z");
    }
};

// Script Bounds: centre and extents.
struct ScriptBounds
{
    Vector3f m_Center;
    Vector3f m_Extent;
    static const char* GetTypeString() { return "AABB"; }
    template<class TF>
    void Transfer(TF& transfer)
    {
        transfer.Transfer(m_Center, "m_Center");
        transfer.Transfer(m_Extent, "m_Extent");
    }
};

// Script BoundsInt: position and size.
struct ScriptBoundsInt
{
    ScriptInt3 m_Position;
    ScriptInt3 m_Size;
    static const char* GetTypeString() { return "BoundsInt"; }
    template<class TF>
    void Transfer(TF& transfer)
    {
        transfer.Transfer(m_Position, "m_Position");
        transfer.Transfer(m_Size, "m_Size");
    }
};

// Script Rect.
struct ScriptRect
{
    float x = 0, y = 0, width = 0, height = 0;
    static const char* GetTypeString() { return "Rectf"; }
    template<class TF>
    void Transfer(TF& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(width, "width");
        transfer.Transfer(height, "height");
    }
};

// Script RectInt.
struct ScriptRectInt
{
    int32_t x = 0, y = 0, width = 0, height = 0;
    static const char* GetTypeString() { return "RectInt"; }
    template<class TF>
    void Transfer(TF& transfer)
    {
        transfer.Transfer(x, "x");
        transfer.Transfer(y, "y");
        transfer.Transfer(width, "width");
        transfer.Transfer(height, "height");
    }
};

// Script LayerMask. Masks stored before version 2 that include layer 5 also cover the upper layers.
struct ScriptBitField
{
    uint32_t m_Bits = 0;
    static const char* GetTypeString() { return "BitField"; }
    template<class TF>
    void Transfer(TF& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Bits, "m_Bits", kHideInEditorFlag | kBitMaskFlag);
        if constexpr (TF::kIsReading && IsJsonTransfer<TF>())
        {
            if (transfer.GetDataVersion() == 1 && (m_Bits & (1u << 5)) != 0)
                m_Bits |= 0xffff0000u;
        }
    }
};

// Script PropertyName: its 32-bit id stored as decimal text.
struct ScriptPropertyName
{
    int32_t id = 0;
    static const char* GetTypeString() { return "string"; }
    template<class TF>
    void Transfer(TF& transfer)
    {
        core::string text;
        if constexpr (!TF::kIsReading)
            text = FormatString("%i", id);
        transfer.Transfer(text, "id");
        if constexpr (TF::kIsReading)
            id = StringToInt(text.c_str());
        transfer.Align();
    }
};

// Script RectOffset: left, right, top, bottom.
struct ScriptRectOffset
{
    int32_t m_Left = 0, m_Right = 0, m_Top = 0, m_Bottom = 0;
    static const char* GetTypeString() { return "RectOffset"; }
    template<class TF>
    void Transfer(TF& transfer)
    {
        transfer.Transfer(m_Left, "m_Left");
        transfer.Transfer(m_Right, "m_Right");
        transfer.Transfer(m_Top, "m_Top");
        transfer.Transfer(m_Bottom, "m_Bottom");
    }
};

// A script curve's stored form is the engine curve's own ("AnimationCurve" version 2 of "Keyframe"
// version 3 keys).
typedef KeyframeFloat ScriptKeyframe;
typedef AnimationCurve ScriptCurve;
