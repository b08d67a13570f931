#pragma once
// The colour gamut the player renders in: the first gamut of the player settings' list that the
// device and its display support, worked out at most once per frame.

#include <cstdint>
#include <vector>

enum ColorGamut : int32_t
{
    kColorGamutSRGB = 0,
    kColorGamutDisplayP3 = 3,
};

// The per-frame answer over a list of gamuts. While the frame stays the same the answer does too,
// even when the list changes; a frame of -1 (no time manager yet) never recomputes, so the answer is
// then the first gamut of the list.
class ActiveColorGamutCache
{
public:
    // list: the player settings' gamuts, or null without player settings.
    int32_t Get(const std::vector<int32_t>* list, int32_t frame, bool wideColorSupported);
    void Reset();

private:
    std::vector<int32_t> m_Gamuts;
    int32_t m_Active = kColorGamutSRGB;
    int32_t m_Frame = -1;
};

// sRGB always; the wide display gamut when the device and the display both support wide colour.
bool IsColorGamutSupported(int32_t gamut, bool wideColorSupported);

// Whether the device reports wide-colour support and the host's display shows the wide gamut
// (installed by the host; without a query there is no wide colour).
void SetWideColorSupportQuery(bool (*query)());
bool IsWideColorSupported();

// The process-wide answer over the player settings and the time manager's frame count.
int32_t GetActiveColorGamut();
