// The single GlobalCallbacks record.
#include "Runtime/Utilities/GlobalCallbacks.h"

GlobalCallbacks& GetGlobalCallbacks()
{
    // Never destroyed: callbacks may still be invoked by static destructors at process exit.
    static GlobalCallbacks* s_Callbacks = new GlobalCallbacks();
    return *s_Callbacks;
}
