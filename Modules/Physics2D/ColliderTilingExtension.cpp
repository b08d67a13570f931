#include "Modules/Physics2D/ColliderTilingExtension.h"

#include <cmath>

bool SpriteTilingProperty::Matches(const SpriteTilingProperty& o) const
{
    return border.x == o.border.x && border.y == o.border.y && border.z == o.border.z && border.w == o.border.w &&
           pivot.x == o.pivot.x && pivot.y == o.pivot.y && oldSize.x == o.oldSize.x && oldSize.y == o.oldSize.y &&
           newSize.x == o.newSize.x && newSize.y == o.newSize.y && drawMode == o.drawMode && adaptiveTiling == o.adaptiveTiling &&
           std::fabs(adaptiveTilingThreshold - o.adaptiveTilingThreshold) <= 0.000001f;
}

void ColliderTilingExtension::SetAutoTiling(bool value)
{
    if (value == m_AutoTiling)
        return;
    m_AutoTiling = value;
    OnTilingChanged();
}

bool ColliderTilingExtension::OnSpriteTilingChanged(const SpriteTilingProperty* data)
{
    SpriteTilingProperty next = m_SpriteTilingProperty;
    if (data != nullptr)
        next = *data;
    else
        next.drawMode = 0;
    if (next.Matches(m_SpriteTilingProperty))
        return false;
    m_SpriteTilingProperty = next;
    if (m_AutoTiling)
        OnTilingChanged();
    return true;
}

bool ColliderTilingExtension::RefreshFromRenderer(const Collider2D&)
{
    return false;
}
