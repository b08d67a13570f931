#pragma once
// A light's cookie-size change, driven by animation through the light's animated property
// "m_CookieSize" (no script call sets it). The light belongs to the lighting module; it answers
// the five steps of the change, which run in a fixed order.

class LightCookieSizeTarget
{
public:
    virtual ~LightCookieSizeTarget() = default;
    // A light whose data record is shared with other lights takes its own copy first.
    virtual void UnshareLightData() = 0;
    // Stores the value unchanged in the light's data record.
    virtual void StoreCookieSize(float size) = 0;
    // The light's consistency check; among its clamps it applies ClampCookieSize.
    virtual void CheckConsistency() = 0;
    // Every listener registered with the light manager hears that the light changed.
    virtual void NotifyLightChanged() = 0;
    // Recomputes the has-cookie flag and the derived values, halo and flare.
    virtual void RefreshDerivedState() = 0;
};

// Unshare, store, check consistency, notify, refresh. Every value is accepted.
void SetLightCookieSize(LightCookieSizeTarget& light, float size);

// The consistency rule of the cookie size: a negative size becomes 0.
float ClampCookieSize(float size);
