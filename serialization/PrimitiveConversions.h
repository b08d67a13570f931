#pragma once
// Converters between primitive stored types, so that a field that changed its type (for example
// from "int" to "float", or from "UInt8" to "bool") keeps its stored value. Registered once in the
// converter registry when the persistent manager is created.

// Registers the 79 standard pairs; runs once per process (a second call does nothing, and neither
// does a call after ClearPrimitiveConversions).
void RegisterPrimitiveConversions();
// Empties the converter registry at shutdown and keeps the standard pairs from coming back.
void ClearPrimitiveConversions();
