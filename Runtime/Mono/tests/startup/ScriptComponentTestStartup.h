#pragma once
// The engine start-up that test programs of script components share: main thread, message and
// transform-dispatch records, one job worker, the object model's classes with behaviours, delayed
// calls and the script classes, the message support table and a tag manager. Call once, from a
// test environment's SetUp, before the script runtime starts.
void StartScriptComponentTestEngine();
