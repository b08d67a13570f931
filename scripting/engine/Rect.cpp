// Rectangles, bounds and rays.

#include "scripting/engine/Rect.h"

#include "platform/managed/TypeTraits.h"
#include "scripting/engine/Bindings.h"

namespace VivovEngine
{
void Rect::set_xMin(float value)
{
    float oldXMax = xMax();
    m_XMin = value;
    m_Width = oldXMax - m_XMin;
}

void Rect::set_yMin(float value)
{
    float oldYMax = yMax();
    m_YMin = value;
    m_Height = oldYMax - m_YMin;
}

void Rect::set_min(Vector2 value)
{
    float oldXMax = xMax();
    float oldYMax = yMax();
    m_XMin = value.x;
    m_YMin = value.y;
    m_Width = oldXMax - value.x;
    m_Height = oldYMax - value.y;
}

void Rect::set_max(Vector2 value)
{
    m_Width = value.x - m_XMin;
    m_Height = value.y - m_YMin;
}

bool Rect::Contains(Vector2 point) const
{
    return point.x >= xMin() && point.x < xMax() && point.y >= yMin() && point.y < yMax();
}

bool Rect::Overlaps(Rect other) const
{
    return other.xMax() > xMin() && other.xMin() < xMax() && other.yMax() > yMin() && other.yMin() < yMax();
}

bool Rect::Overlaps(Rect other, bool allowInverse) const
{
    Rect self = *this;
    if (allowInverse)
    {
        self = OrderMinMax(self);
        other = OrderMinMax(other);
    }
    return self.Overlaps(other);
}

Rect Rect::OrderMinMax(Rect rect)
{
    if (rect.xMin() > rect.xMax())
    {
        float oldX = rect.m_XMin;
        rect.m_XMin = rect.xMax();
        rect.m_Width = oldX - rect.m_XMin;
    }
    if (rect.yMin() > rect.yMax())
    {
        float oldY = rect.m_YMin;
        rect.m_YMin = rect.yMax();
        rect.m_Height = oldY - rect.m_YMin;
    }
    return rect;
}

bool Rect::Equals(Managed::ManagedObject* other) const
{
    if (other == nullptr || other->GetClass() != Managed::ClassOf<Rect>())
        return false;
    return Equals(*static_cast<const Rect*>(Managed::Unbox(other)));
}

Managed::String* Rect::ToString() const
{
    return FormatHelper::Format("(x:{0:F2}, y:{1:F2}, width:{2:F2}, height:{3:F2})",
                                {Managed::Box(m_XMin), Managed::Box(m_YMin), Managed::Box(m_Width), Managed::Box(m_Height)});
}

// ---- RectInt ------------------------------------------------------------------------------------

namespace
{
int32_t WrappingAdd(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
} // namespace

int32_t RectInt::xMin() const
{
    int32_t end = WrappingAdd(m_XMin, m_Width);
    return m_XMin < end ? m_XMin : end;
}

int32_t RectInt::yMin() const
{
    int32_t end = WrappingAdd(m_YMin, m_Height);
    return m_YMin < end ? m_YMin : end;
}

int32_t RectInt::xMax() const
{
    int32_t end = WrappingAdd(m_XMin, m_Width);
    return m_XMin > end ? m_XMin : end;
}

int32_t RectInt::yMax() const
{
    int32_t end = WrappingAdd(m_YMin, m_Height);
    return m_YMin > end ? m_YMin : end;
}

Managed::String* RectInt::ToString() const
{
    return FormatHelper::Format("(x:{0}, y:{1}, width:{2}, height:{3})",
                                {Managed::Box(m_XMin), Managed::Box(m_YMin), Managed::Box(m_Width), Managed::Box(m_Height)});
}

bool RectInt::PositionIterator::MoveNext()
{
    if (m_Current.m_Y >= m_Max.m_Y)
        return false;
    m_Current.m_X += 1;
    if (m_Current.m_X >= m_Max.m_X)
    {
        m_Current.m_X = m_Min.m_X;
        m_Current.m_Y += 1;
        if (m_Current.m_Y >= m_Max.m_Y)
            return false;
    }
    return true;
}

// ---- Bounds and Ray -----------------------------------------------------------------------------

void Bounds::SetMinMax(Vector3 min, Vector3 max)
{
    m_Extents = (max - min) * 0.5f;
    m_Center = min + m_Extents;
}

bool Bounds::Contains(Vector3 point) const
{
    Bounds self = *this;
    return Bound<"VivovEngine.Bounds::Contains_Injected(VivovEngine.Bounds&,VivovEngine.Vector3&)",
                 bool (*)(Bounds*, Vector3*)>()(&self, &point);
}

bool Bounds::Equals(Managed::ManagedObject* other) const
{
    if (other == nullptr || other->GetClass() != Managed::ClassOf<Bounds>())
        return false;
    return Equals(*static_cast<const Bounds*>(Managed::Unbox(other)));
}

Managed::String* Bounds::ToString() const
{
    return FormatHelper::Format("Center: {0}, Extents: {1}", {m_Center.ToString(), m_Extents.ToString()});
}

Managed::String* Ray::ToString() const
{
    return FormatHelper::Format("Origin: {0}, Dir: {1}", {m_Origin.ToString(), m_Direction.ToString()});
}

} // namespace VivovEngine
