#pragma once
// Variable-sized pieces carved from one fixed buffer in first-in first-out order (asynchronous
// texture and mesh uploads). Pieces are released in any order, but their space returns only when
// every older piece is released too. No locking: the owner serialises all calls.

#include <cstdint>
#include "Runtime/Allocator/MemoryLabels.h"

class RingBufferAllocator
{
public:
    static constexpr uint16_t kMarker = 0xABCD;

    // The 8 bytes just before every piece.
    struct Header
    {
        uint16_t marker;
        uint8_t released;
        uint8_t wraps;     // the next piece starts at the buffer start
        uint32_t length;   // including the header, a multiple of 4
    };
    static_assert(sizeof(Header) == 8, "piece header is 8 bytes");

    RingBufferAllocator(uint32_t size, MemLabelId label);
    ~RingBufferAllocator();
    RingBufferAllocator(const RingBufferAllocator&) = delete;
    RingBufferAllocator& operator=(const RingBufferAllocator&) = delete;

    // Null when the piece does not fit now.
    void* Allocate(uint32_t size);
    void Release(void* piece);
    // Collects released pieces, then answers whether nothing is left.
    bool IsEmpty();

    uint32_t GetCapacity() const { return m_Capacity; }
    // Byte offset of a piece's header in the buffer (for tests and diagnostics).
    uint32_t OffsetOf(const void* piece) const;
    static Header* HeaderOf(void* piece) { return reinterpret_cast<Header*>(static_cast<char*>(piece) - sizeof(Header)); }

private:
    void Collect();
    uint32_t Offset(const Header* h) const { return static_cast<uint32_t>(reinterpret_cast<const char*>(h) - m_Buffer); }

    Header* m_Newest = nullptr;
    Header* m_Oldest = nullptr;
    char* m_Buffer = nullptr;
    uint32_t m_Capacity = 0;
    MemLabelId m_Label;
};
