#pragma once
// The properties animation clips animate on lights (colour, cookie size, halo, intensity, range,
// shadow values, spot angle, colour temperature; binding kind 25) and cameras (field of view and
// focal length; kind 37). Every write goes through the component's own setter and its checks.
// Registered with the animation module at start-up when there is one.

class IAnimationBinding;

void InitializeLightAnimationBinding();
void CleanupLightAnimationBinding();
void InitializeCameraAnimationBinding();
void CleanupCameraAnimationBinding();
// The tables (null while not made).
const IAnimationBinding* GetLightAnimationBinding();
const IAnimationBinding* GetCameraAnimationBinding();
