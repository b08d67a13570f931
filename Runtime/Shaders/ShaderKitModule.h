#pragma once
// Start-up and clean-up of the shader system's process-wide state: the keyword registry, the
// global pass state (global keywords and properties), and the services the graphics device takes
// from it (property names, global textures).

void InitializeShaderKitModule(void* userData = nullptr);
void CleanupShaderKitModule(void* userData = nullptr);
// Adds the module's start-up record (after the property-name registry); called from the player's
// start-up list.
void RegisterShaderKitModuleStaticInit();
