#pragma once
// The command stream between the render-thread client and the worker: the command codes (one table,
// GfxCommandTable.h, drives the enumeration, the names, the writers' end actions and the worker's
// dispatch) and the placing of payload items. Both ends place the same items with the same sizes
// and alignments, so they step through identical positions:
//   - a value of 4 bytes or less takes 4 bytes at 4-byte alignment (a bool uses the first byte only);
//   - a pointer, a 64-bit value or a record holding one takes its size at 8-byte alignment;
//   - other records take their size rounded up to 4 at 4-byte alignment;
//   - data blocks follow the data-block rule (by reference, inline or streamed in 4096-byte pieces).

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "Runtime/GfxDevice/threaded/GfxCommandTable.h"
#include "Runtime/Threads/ThreadedStreamBuffer.h"

enum class GfxCommandEnd : uint8_t
{
    None,
    Pub,
    PubWait,
    Block,
    PubOrBlock,
    PubOrWait,
    Worker,
    NotCommand,
};

enum class GfxCommand : int32_t
{
#define VIVOV_GFX_COMMAND_ENUM(code, name, end) name = code,
    VIVOV_GFX_COMMANDS(VIVOV_GFX_COMMAND_ENUM)
#undef VIVOV_GFX_COMMAND_ENUM
};

inline constexpr int32_t kGfxCommandFirst = 10001;
inline constexpr int32_t kGfxCommandLast = 10215;
inline constexpr int32_t kGfxCommandCount = kGfxCommandLast - kGfxCommandFirst + 1;

// The command's name in the table; "" for a code outside it.
const char* GetGfxCommandName(int32_t code);
GfxCommandEnd GetGfxCommandEnd(int32_t code);
inline bool IsGfxCommandCode(int32_t code)
{
    return code >= kGfxCommandFirst && code <= kGfxCommandLast && GetGfxCommandEnd(code) != GfxCommandEnd::NotCommand;
}

// The piece size of the streamed data blocks.
inline constexpr uint32_t kGfxStreamPieceSize = 4096;

template<typename T>
constexpr uint32_t GfxStreamAlignment()
{
    return alignof(T) >= 8 ? 8u : 4u;
}

template<typename T>
inline void WriteItem(ThreadedStreamBuffer& s, const T& value)
{
    static_assert(std::is_trivially_copyable_v<T>, "stream items are copied as bytes");
    std::memcpy(s.GetWritePointer(ThreadedStreamBuffer::PieceSize(sizeof(T)), GfxStreamAlignment<T>()), &value, sizeof(T));
}

template<typename T>
inline T ReadItem(ThreadedStreamBuffer& s)
{
    static_assert(std::is_trivially_copyable_v<T>, "stream items are copied as bytes");
    T value;
    const void* p = s.GetReadPointer(ThreadedStreamBuffer::PieceSize(sizeof(T)), GfxStreamAlignment<T>());
    if (p != nullptr)
        std::memcpy(static_cast<void*>(&value), p, sizeof(T));
    else
        std::memset(static_cast<void*>(&value), 0, sizeof(T));
    return value;
}

inline void WriteCommandCode(ThreadedStreamBuffer& s, GfxCommand code)
{
    WriteItem<int32_t>(s, static_cast<int32_t>(code));
}

// An array of `count` elements as one item (count may be 0: an empty item).
template<typename T>
inline void WriteArrayItem(ThreadedStreamBuffer& s, const T* data, uint32_t count)
{
    void* p = s.GetWritePointer(ThreadedStreamBuffer::PieceSize(sizeof(T) * count), GfxStreamAlignment<T>());
    if (count != 0)
        std::memcpy(p, data, sizeof(T) * count);
}
// A pointer to the array inside the stream (valid until the reader releases it).
template<typename T>
inline const T* ReadArrayItem(ThreadedStreamBuffer& s, uint32_t count)
{
    return static_cast<const T*>(s.GetReadPointer(ThreadedStreamBuffer::PieceSize(sizeof(T) * count), GfxStreamAlignment<T>()));
}

// Text of n bytes including the terminating NUL; n travels in an earlier item.
inline void WriteStringItem(ThreadedStreamBuffer& s, const char* text, uint32_t n)
{
    char* p = static_cast<char*>(s.GetWritePointer(ThreadedStreamBuffer::PieceSize(n), 4));
    if (n != 0)
    {
        std::memcpy(p, text, n - 1);
        p[n - 1] = 0;
    }
}
inline const char* ReadStringItem(ThreadedStreamBuffer& s, uint32_t n)
{
    const char* p = static_cast<const char*>(s.GetReadPointer(ThreadedStreamBuffer::PieceSize(n), 4));
    return n != 0 ? p : "";
}

// Makes the written items visible to the reader and wakes it when it sleeps.
inline void PublishCommands(ThreadedStreamBuffer& s)
{
    s.WriteSubmitData();
}

// The data-block rule, writer side: by reference one pointer; above the stream's inline limit
// streamed in pieces; otherwise publish, copy inline, publish.
void WriteDataBlock(ThreadedStreamBuffer& s, const void* data, uint32_t size, bool byReference);
