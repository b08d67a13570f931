#pragma once
// One event of a clip: at its time the named method is called on the scripts of the animated
// object with one of the parameters.

#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/Utilities/CoreString.h"

struct AnimationEvent
{
    float time = 0.0f;
    core::string functionName;
    core::string data;
    PPtr<Object> objectReferenceParameter;
    float floatParameter = 0.0f;
    int32_t intParameter = 0;
    int32_t messageOptions = 0;

    static const char* GetTypeString() { return "AnimationEvent"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(functionName, "functionName");
        transfer.Transfer(data, "data");
        transfer.Transfer(objectReferenceParameter, "objectReferenceParameter");
        transfer.Transfer(floatParameter, "floatParameter");
        transfer.Transfer(intParameter, "intParameter");
        transfer.Transfer(messageOptions, "messageOptions");
    }
};
