#pragma once
// A 32-bit layer mask as stored ("BitField", version 2, one "unsigned int" "m_Bits"). Masks stored
// before version 2 that include layer 5 also cover the upper sixteen layers.

#include <cstdint>

struct BitField32
{
    uint32_t m_Bits = 0xFFFFFFFFu;

    static const char* GetTypeString() { return "BitField"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(m_Bits, "m_Bits", 0x400001);
        if constexpr (TransferFunction::kIsConvertingRead)
        {
            if (transfer.IsVersionAtMost(1) && (m_Bits & 0x20u) != 0)
                m_Bits |= 0xFFFF0000u;
        }
    }
};
