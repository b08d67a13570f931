#pragma once
// Text built from pieces without moving bytes while appending: full pieces stay where they are and
// the final string is assembled once, at its exact length. Pieces may also name bytes the builder
// does not own (capacity 0); those are never freed by it. One thread at a time.

#include <cstddef>
#include <cstdint>

#include "Runtime/Allocator/MemoryLabels.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/dynamic_array.h"

class ChunkedStringBuilder
{
public:
    struct Piece
    {
        char* buffer;
        uint64_t used;
        // 0 for bytes the builder does not own.
        uint64_t capacity;
    };

    explicit ChunkedStringBuilder(MemLabelId label = kMemString, uint64_t pieceSize = 512);
    ~ChunkedStringBuilder();
    ChunkedStringBuilder(const ChunkedStringBuilder&) = delete;
    ChunkedStringBuilder& operator=(const ChunkedStringBuilder&) = delete;

    // Copies the bytes into the last piece, adding pieces of pieceSize (16-aligned) as they fill.
    void Append(const char* text, size_t length);
    void Append(const char* text);
    // A piece that refers to the caller's bytes (kept alive by the caller until the builder goes).
    void AppendExternal(const char* text, size_t length);
    // One string of completedLength + the last piece's bytes, under the builder's label.
    core::string ToString() const;

    uint64_t GetLength() const;
    const dynamic_array<Piece>& GetPieces() const { return m_Pieces; }

private:
    void AddPiece(uint64_t capacity);

    MemLabelId m_Label;
    uint64_t m_CompletedLength = 0;
    uint64_t m_PieceSize;
    dynamic_array<Piece> m_Pieces;
};
