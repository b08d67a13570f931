#include "Modules/Physics2D/ColliderTilingExtension.h"

#include <cmath>

#include "Modules/Physics2D/Collider2D.h"
#include "Runtime/2D/SpriteRenderer.h"
#include "Runtime/BaseClasses/GameObject.h"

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
    if (next == m_SpriteTilingProperty)
        return false;
    m_SpriteTilingProperty = next;
    if (m_AutoTiling)
        OnTilingChanged();
    return true;
}

bool ColliderTilingExtension::RefreshFromRenderer(const Collider2D& owner)
{
    GameObject* go = owner.GetGameObject();
    SpriteRenderer* renderer = go != nullptr ? go->QueryComponent<SpriteRenderer>() : nullptr;
    SpriteTilingProperty property;
    if (renderer == nullptr || !renderer->GetTilingProperty(property) || property == m_SpriteTilingProperty)
        return false;
    m_SpriteTilingProperty = property;
    return true;
}
