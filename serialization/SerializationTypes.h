#pragma once
// The serialized forms of value types shared by many classes: small vectors, quaternions, matrices,
// float and packed colours and the colour gradient. The vectors, the quaternion and the float colour
// mark their own node as a compact value. The class that owns the field opens its node with
// the field's name; these routines fill in the members.

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "serialization/TransferBase.h"
#include "serialization/TransferRegistries.h"

template<>
struct SerializeTraits<Vector2f>
{
    static const char* GetTypeString() { return CommonName(kCommonString_Vector2f); }
    template<class TransferFunction>
    static void Transfer(Vector2f& v, TransferFunction& transfer)
    {
        transfer.AddMetaFlag(kCompactValueFlag);
        transfer.Transfer(v.x, "x");
        transfer.Transfer(v.y, "y");
    }
};

template<>
struct SerializeTraits<Vector3f>
{
    static const char* GetTypeString() { return CommonName(kCommonString_Vector3f); }
    template<class TransferFunction>
    static void Transfer(Vector3f& v, TransferFunction& transfer)
    {
        transfer.AddMetaFlag(kCompactValueFlag);
        transfer.Transfer(v.x, "x");
        transfer.Transfer(v.y, "y");
        transfer.Transfer(v.z, "z");
    }
};

template<>
struct SerializeTraits<Vector4f>
{
    static const char* GetTypeString() { return CommonName(kCommonString_Vector4f); }
    template<class TransferFunction>
    static void Transfer(Vector4f& v, TransferFunction& transfer)
    {
        transfer.AddMetaFlag(kCompactValueFlag);
        transfer.Transfer(v.x, "x");
        transfer.Transfer(v.y, "y");
        transfer.Transfer(v.z, "z");
        transfer.Transfer(v.w, "w");
    }
};

template<>
struct SerializeTraits<Quaternionf>
{
    static const char* GetTypeString() { return CommonName(kCommonString_Quaternionf); }
    template<class TransferFunction>
    static void Transfer(Quaternionf& q, TransferFunction& transfer)
    {
        transfer.AddMetaFlag(kCompactValueFlag);
        transfer.Transfer(q.x, "x");
        transfer.Transfer(q.y, "y");
        transfer.Transfer(q.z, "z");
        transfer.Transfer(q.w, "w");
    }
};

// Stored by name in row order (e00, e01, ... e33) although memory is column-major.
template<>
struct SerializeTraits<Matrix4x4f>
{
    static const char* GetTypeString() { return CommonName(kCommonString_Matrix4x4f); }
    template<class TransferFunction>
    static void Transfer(Matrix4x4f& m, TransferFunction& transfer)
    {
        static const char* const kNames[16] = {"e00", "e01", "e02", "e03", "e10", "e11", "e12", "e13",
                                               "e20", "e21", "e22", "e23", "e30", "e31", "e32", "e33"};
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                transfer.Transfer(m.Get(row, column), kNames[row * 4 + column]);
    }
};

// The float colour: type name "ColorRGBA", members flagged 0x1.
template<>
struct SerializeTraits<ColorRGBAf>
{
    static const char* GetTypeString() { return CommonName(kCommonString_ColorRGBA); }
    template<class TransferFunction>
    static void Transfer(ColorRGBAf& c, TransferFunction& transfer)
    {
        transfer.AddMetaFlag(kCompactValueFlag);
        transfer.Transfer(c.r, "r", kHideInEditorFlag);
        transfer.Transfer(c.g, "g", kHideInEditorFlag);
        transfer.Transfer(c.b, "b", kHideInEditorFlag);
        transfer.Transfer(c.a, "a", kHideInEditorFlag);
    }
};

// Reads a packed colour's stored word in a converting read: the channel bytes keep their stored
// order on any platform. False when the data holds no such member.
template<class TransferFunction>
bool ReadPackedColorWord(TransferFunction& transfer, uint32_t& word)
{
    ConversionFunction converter = nullptr;
    int r = transfer.BeginTransfer("rgba", CommonName(kCommonString_unsigned_int), &converter, false);
    if (r == 0)
        return false;
    if (r > 0)
    {
        transfer.ReadStored(word);
        if (transfer.ConvertEndianess())
            word = SwapBytes32(word);
    }
    else if (converter != nullptr)
        converter(&word, transfer);
    transfer.EndTransfer();
    return true;
}

// The packed colour: version 2, one "unsigned int" "rgba" holding r, g, b, a in memory order.
template<>
struct SerializeTraits<ColorRGBA32>
{
    static const char* GetTypeString() { return CommonName(kCommonString_ColorRGBA); }
    template<class TransferFunction>
    static void Transfer(ColorRGBA32& c, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        uint32_t word;
        std::memcpy(&word, &c, 4);
        if constexpr (TransferFunction::kIsConvertingRead)
        {
            if (ReadPackedColorWord(transfer, word))
                std::memcpy(&c, &word, 4);
        }
        else
        {
            transfer.Transfer(word, "rgba");
            if constexpr (TransferFunction::kIsReading)
                std::memcpy(&c, &word, 4);
        }
    }
};

// The gradient: version 2; eight float keys, eight colour and eight alpha times, the mode, the two
// key counts, then alignment (168 bytes). Key counts below two are repaired after every read.
template<>
struct SerializeTraits<Gradient>
{
    static const char* GetTypeString() { return CommonName(kCommonString_Gradient); }
    template<class TransferFunction>
    static void Transfer(Gradient& g, TransferFunction& transfer)
    {
        static const char* const kKeys[8] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
        static const char* const kColorTimes[8] = {"ctime0", "ctime1", "ctime2", "ctime3", "ctime4", "ctime5", "ctime6", "ctime7"};
        static const char* const kAlphaTimes[8] = {"atime0", "atime1", "atime2", "atime3", "atime4", "atime5", "atime6", "atime7"};
        transfer.SetVersion(2);
        bool oldPackedKeys = false;
        if constexpr (TransferFunction::kIsConvertingRead)
            oldPackedKeys = transfer.IsVersionAtMost(1);
        for (int i = 0; i < 8; ++i)
        {
            if constexpr (TransferFunction::kIsConvertingRead)
            {
                if (oldPackedKeys)
                {
                    // Version 1 stored bytes per channel.
                    if (transfer.BeginTransfer(kKeys[i], CommonName(kCommonString_ColorRGBA), nullptr, true) != 0)
                    {
                        uint32_t word = 0;
                        if (ReadPackedColorWord(transfer, word))
                        {
                            ColorRGBA32 c;
                            std::memcpy(&c, &word, 4);
                            g.m_Keys[i] = ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
                        }
                        transfer.EndTransfer();
                    }
                    continue;
                }
            }
            transfer.Transfer(g.m_Keys[i], kKeys[i], kHideInEditorFlag);
        }
        for (int i = 0; i < 8; ++i)
            transfer.Transfer(g.m_ColorTimes[i], kColorTimes[i], kHideInEditorFlag);
        for (int i = 0; i < 8; ++i)
            transfer.Transfer(g.m_AlphaTimes[i], kAlphaTimes[i], kHideInEditorFlag);
        transfer.Transfer(g.m_Mode, "m_Mode", kHideInEditorFlag);
        transfer.Transfer(g.m_NumColorKeys, "m_NumColorKeys", kHideInEditorFlag);
        transfer.Transfer(g.m_NumAlphaKeys, "m_NumAlphaKeys", kHideInEditorFlag);
        transfer.Align();
        if constexpr (TransferFunction::kIsReading)
        {
            g.ValidateColorKeys();
            g.ValidateAlphaKeys();
        }
    }
};
