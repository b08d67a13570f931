#pragma once
// The stored form of a 128-bit hash: type "Hash128" with sixteen "UInt8" children "bytes[0]" to
// "bytes[15]", the low byte of the first word first.

#include <cstdint>
#include "Runtime/Utilities/Hash.h"
#include "serialization/TransferBase.h"

template<>
struct SerializeTraits<Hash128>
{
    static const char* GetTypeString() { return "Hash128"; }
    template<class TransferFunction>
    static void Transfer(Hash128& hash, TransferFunction& transfer)
    {
        static const char* const kNames[16] = {"bytes[0]", "bytes[1]", "bytes[2]",  "bytes[3]",  "bytes[4]",  "bytes[5]",
                                               "bytes[6]", "bytes[7]", "bytes[8]",  "bytes[9]",  "bytes[10]", "bytes[11]",
                                               "bytes[12]", "bytes[13]", "bytes[14]", "bytes[15]"};
        uint8_t bytes[16];
        for (int i = 0; i < 16; ++i)
            bytes[i] = static_cast<uint8_t>(hash.u64[i / 8] >> (8 * (i % 8)));
        for (int i = 0; i < 16; ++i)
            transfer.Transfer(bytes[i], kNames[i]);
        if constexpr (TransferFunction::kIsReading)
        {
            hash.u64[0] = hash.u64[1] = 0;
            for (int i = 0; i < 16; ++i)
                hash.u64[i / 8] |= static_cast<uint64_t>(bytes[i]) << (8 * (i % 8));
        }
    }
};
