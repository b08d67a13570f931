#pragma once
// Start-up of the playables module: the graph scheduler's static, its ten player-loop entries, the
// player's pause hook, and the internal calls of the script value PlayableHandle.

// The entries of the player loop, one per director system; exposed so that a module whose own work
// shares an entry can run the director's part first.
void DirectorSampleTimeEntry();
void DirectorFixedSampleTimeEntry();
void DirectorFixedUpdateEntry();
void DirectorFixedUpdatePostPhysicsEntry();
void DirectorUpdateEntry();
void DirectorUpdateAnimationBeginEntry();
void DirectorUpdateAnimationEndEntry();
void DirectorDeferredEvaluateEntry();
void DirectorLateUpdateEntry();
void DirectorRenderImageEntry();

// Main thread, at start-up, before the first frame.
void RegisterDirectorModule();
// After the bridge's table is registered: its placeholders for these calls are replaced.
void RegisterDirectorInternalCalls();
