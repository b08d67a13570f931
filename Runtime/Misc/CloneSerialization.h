#pragma once
// The serialization side of object cloning: each cloned object's state is written into block memory
// with the stream-writing transfer and read back into its clone, and the clone's references are
// remapped through the clone table with the reference-remapping transfer; the clones are awakened
// through one awake queue.

// Installs the hooks of CloneObject (Runtime/BaseClasses/CloneObject.h). Classes must have their
// transfer functions registered (RegisterObjectTransfer) to be copied.
void InstallCloneSerializationHooks();
