#pragma once
// Start-up registration of the Metal back end: the device factory for renderer 16, the creator of
// the Metal GPU-program types, and the host's Metal device and display.

struct MetalHost;

void RegisterGfxDeviceMetal(const MetalHost& host);
void UnregisterGfxDeviceMetal();
