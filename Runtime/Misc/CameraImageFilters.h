#pragma once
// Script components with "OnRenderImage" become image effects of the camera on their game object:
// the script side's filter hooks reach the camera's effect chain here, and a camera added at run
// time picks up the filters of the behaviours already active beside it.

// Fills the script side's image-filter hooks and the camera's run-time filter registration.
void InstallCameraImageFilterHooks();
