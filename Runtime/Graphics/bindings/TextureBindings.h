#pragma once
// Registers the bodies of the texture and quality-level script calls (after the bridge's table, so
// that they replace its placeholders).

void RegisterTextureInternalCalls();
// The ImageConversion calls (encoders and LoadImage); part of the texture calls above.
void RegisterImageConversionInternalCalls();
