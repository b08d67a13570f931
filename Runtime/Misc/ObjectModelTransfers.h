#pragma once
// Serialization registrations of the rect transform and the delayed-call manager: their transfer
// functions for the five transfer kinds, and the rect transform's old field name "m_Position",
// which is read as m_AnchoredPosition.

void RegisterRectTransformTransfers();
void RegisterDelayedCallManagerTransfer();
