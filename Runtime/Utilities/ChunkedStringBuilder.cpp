#include "Runtime/Utilities/ChunkedStringBuilder.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Allocator/MemoryMacros.h"

ChunkedStringBuilder::ChunkedStringBuilder(MemLabelId label, uint64_t pieceSize)
    : m_Label(label), m_PieceSize(pieceSize != 0 ? pieceSize : 512), m_Pieces(label)
{
}

ChunkedStringBuilder::~ChunkedStringBuilder()
{
    for (Piece& p : m_Pieces)
        if (p.capacity != 0)
            VIVOV_FREE(m_Label, p.buffer);
    m_Pieces.clear_dealloc();
}

void ChunkedStringBuilder::AddPiece(uint64_t capacity)
{
    if (!m_Pieces.empty())
        m_CompletedLength += m_Pieces.back().used;
    Piece p;
    p.buffer = static_cast<char*>(VIVOV_MALLOC_ALIGNED(m_Label, capacity, 16));
    p.used = 0;
    p.capacity = capacity;
    m_Pieces.push_back(p);
}

void ChunkedStringBuilder::Append(const char* text, size_t length)
{
    while (length > 0)
    {
        if (m_Pieces.empty() || m_Pieces.back().capacity == 0 || m_Pieces.back().used == m_Pieces.back().capacity)
            AddPiece(m_PieceSize);
        Piece& p = m_Pieces.back();
        const size_t n = static_cast<size_t>(std::min<uint64_t>(length, p.capacity - p.used));
        std::memcpy(p.buffer + p.used, text, n);
        p.used += n;
        text += n;
        length -= n;
    }
}

void ChunkedStringBuilder::Append(const char* text)
{
    Append(text, std::strlen(text));
}

void ChunkedStringBuilder::AppendExternal(const char* text, size_t length)
{
    if (!m_Pieces.empty())
        m_CompletedLength += m_Pieces.back().used;
    m_Pieces.push_back(Piece{const_cast<char*>(text), length, 0});
}

uint64_t ChunkedStringBuilder::GetLength() const
{
    return m_Pieces.empty() ? 0 : m_CompletedLength + m_Pieces.back().used;
}

core::string ChunkedStringBuilder::ToString() const
{
    core::string out(m_Label);
    out.resize(static_cast<size_t>(GetLength()));
    size_t at = 0;
    for (const Piece& p : m_Pieces)
    {
        std::memcpy(out.begin() + at, p.buffer, static_cast<size_t>(p.used));
        at += static_cast<size_t>(p.used);
    }
    return out;
}
