#pragma once
// The 200 attribute names humanoid and root-motion float curves are bound to: root motion, root,
// IK goals, body muscles, finger muscles and translation degrees of freedom. A compiled clip stores
// one curve index per name, so the order is part of the stored data.

#include <cstdint>

#include "Runtime/Utilities/CoreString.h"

inline constexpr int kBindingNameCount = 200;

// Builds the table and its CRC-32 index (done at most once; later calls do nothing).
void BuildBindingNames();
// Entry number of the name whose CRC-32 is `crc`, or -1.
int32_t BindingIndexFromCRC(uint32_t crc);
// Name of entry `index` (0..199).
const core::string& BindingName(int32_t index);
const char* HumanBoneName(int32_t bone);
const char* MuscleName(int32_t muscle);
// The bone of translation degree of freedom k, -1 outside 0..20.
int32_t TDoFBone(int32_t k);
