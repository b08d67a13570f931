#pragma once
// Enters the transfer functions of the object model's concrete classes (game objects, components,
// transforms) in the per-class registry. Call once at start-up, before objects are written or read.
void RegisterBaseClassTransfers();
