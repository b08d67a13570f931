#pragma once
// The script classes of the game's periphery: content bundles.

namespace GamePeriphery
{
void RegisterPeripheryClasses();
} // namespace GamePeriphery
