// Carries the precompiled GoogleTest and gmock headers that every test program reuses.
