// Transfer registrations of the rect transform and the delayed-call manager.

#include "Runtime/Misc/ObjectModelTransfers.h"

#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/Transform/RectTransform.h"
#include "serialization/ObjectTransferRegistration.h"
#include "serialization/TransferRegistries.h"

void RegisterRectTransformTransfers()
{
    RegisterAllowedNameConversion("RectTransform", UI::RectTransform::kOldAnchoredPositionName, "m_AnchoredPosition");
    RegisterObjectTransfer<UI::RectTransform>();
}

void RegisterDelayedCallManagerTransfer()
{
    RegisterObjectTransfer<DelayedCallManager>();
}
