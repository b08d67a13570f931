#pragma once
// A fixed stack of 16 matrices that the immediate-mode drawing calls push and pop around script
// code; slot 0 holds the identity after Reset.

#include <cstdint>

#include "Runtime/Math/Matrix4x4.h"

class MatrixStack
{
public:
    enum { kCapacity = 16 };

    MatrixStack() { Reset(); }
    void Reset();
    // Stores `matrix` in the slot that was the top; "Matrix stack full depth reached" at 16.
    void Push(const Matrix4x4f& matrix);
    // "Matrix stack empty" at depth 1.
    void Pop();
    const Matrix4x4f& Top() const { return m_Matrices[m_Depth - 1]; }
    int32_t GetDepth() const { return m_Depth; }

private:
    Matrix4x4f m_Matrices[kCapacity];
    int32_t m_Depth = 1;
};
