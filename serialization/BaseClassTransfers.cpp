// Transfer functions of the object model's concrete classes.
#include "serialization/BaseClassTransfers.h"

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "serialization/ObjectTransferRegistration.h"

void RegisterBaseClassTransfers()
{
    RegisterObjectTransfer<GameObject>();
    RegisterObjectTransfer<Vivov::Component>();
    RegisterObjectTransfer<Transform>();
}
