#include "Runtime/Misc/ColorGamut.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Time/TimeManager.h"

namespace
{
bool (*g_WideColorSupportQuery)() = nullptr;
ActiveColorGamutCache g_ActiveColorGamut;
} // namespace

bool IsColorGamutSupported(int32_t gamut, bool wideColorSupported)
{
    return gamut == kColorGamutSRGB || (gamut == kColorGamutDisplayP3 && wideColorSupported);
}

int32_t ActiveColorGamutCache::Get(const std::vector<int32_t>* list, int32_t frame, bool wideColorSupported)
{
    if (list == nullptr)
        return kColorGamutSRGB;
    if (m_Gamuts.empty())
    {
        m_Gamuts = *list;
        m_Active = m_Gamuts.empty() ? kColorGamutSRGB : m_Gamuts[0];
    }
    if (frame == m_Frame)
        return m_Active;
    m_Frame = frame;
    m_Gamuts = *list;
    m_Active = kColorGamutSRGB;
    for (int32_t gamut : m_Gamuts)
        if (IsColorGamutSupported(gamut, wideColorSupported))
        {
            m_Active = gamut;
            break;
        }
    return m_Active;
}

void ActiveColorGamutCache::Reset()
{
    m_Gamuts.clear();
    m_Active = kColorGamutSRGB;
    m_Frame = -1;
}

void SetWideColorSupportQuery(bool (*query)())
{
    g_WideColorSupportQuery = query;
}

bool IsWideColorSupported()
{
    return g_WideColorSupportQuery != nullptr && g_WideColorSupportQuery();
}

int32_t GetActiveColorGamut()
{
    Object* o = GetManagerPtrFromContext(ManagerContext::kPlayerSettings);
    if (o == nullptr || !o->IsDerivedFrom(&NativeType::PlayerSettings))
        return kColorGamutSRGB;
    const PlayerSettings* settings = static_cast<const PlayerSettings*>(o);
    const std::vector<int32_t> list(settings->m_ColorGamuts.begin(), settings->m_ColorGamuts.end());
    const TimeManager* time = GetTimeManagerPtr();
    return g_ActiveColorGamut.Get(&list, time != nullptr ? time->GetFrameCount() : -1, IsWideColorSupported());
}
