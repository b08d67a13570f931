#pragma once
// Connects the reflection probe manager to render textures: probe textures are made, destroyed,
// counted and discarded here.

void InstallReflectionProbeTextureHooks();
void UninstallReflectionProbeTextureHooks();
