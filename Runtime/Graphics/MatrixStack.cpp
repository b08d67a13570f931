#include "Runtime/Graphics/MatrixStack.h"

#include "Runtime/Logging/LogAssert.h"

void MatrixStack::Reset()
{
    m_Depth = 1;
    m_Matrices[0].SetIdentity();
}

void MatrixStack::Push(const Matrix4x4f& matrix)
{
    if (m_Depth >= kCapacity)
    {
        ErrorString("Matrix stack full depth reached");
        return;
    }
    ++m_Depth;
    m_Matrices[m_Depth - 2] = matrix;
}

void MatrixStack::Pop()
{
    if (m_Depth <= 1)
    {
        ErrorString("Matrix stack empty");
        return;
    }
    --m_Depth;
}
