#pragma once
// Helpers of the settings tests: making managers, whole-object images and converting reads of data
// laid out by another structure.

#include <gtest/gtest.h>
#include <vector>

#include "Runtime/BaseClasses/BaseObject.h"
#include "tests/support/ConvertingReadHelpers.h"
#include "serialization/ConvertingRead.h"
#include "serialization/ObjectTransfer.h"
#include "serialization/StreamedBinaryWrite.h"
#include "serialization/TypeTree.h"
#include "serialization/TypeTreeBuildTransfer.h"

template<class T>
T* MakeManager()
{
    return static_cast<T*>(Object::Produce(TypeOf<T>(), TypeOf<T>(), 0, kMemBaseObject, kCreateObjectDefault));
}

