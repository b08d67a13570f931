#pragma once
// The 2D physics module's entry for the executable's start-up list: binds the module's classes,
// their transfers and the module's start-up and shut-down (called before the class registry is
// built).

void BindPhysics2DClasses();
// The module's internal calls (registered after the bridge's table, replacing its placeholders).
void RegisterPhysics2DInternalCalls();
