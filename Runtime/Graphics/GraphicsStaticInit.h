#pragma once
// Start-up registration of the texture format services: the texture streaming tables size their
// mip levels with the texture format rules once this has run.

void RegisterGraphicsStaticInit();
