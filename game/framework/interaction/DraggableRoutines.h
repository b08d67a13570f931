#pragma once
// The four timed routines of a draggable: the pick-up growth and turn of its visual child, the
// restore to scale one and the normal angle, the glide back to where it was picked up, and the
// settle loop that keeps a falling object parented to the holder under it (one support query per
// physics step). The draggable starts them and keeps the handles of three of them; each kept
// routine clears its handle when it ends. The scale animations last 0.1 s at any frame rate.
// Main thread only.

#include "platform/managed/Coroutine.h"

namespace GameFramework
{
class Interactable;

struct DraggableRoutines
{
    static Managed::ScriptCoroutine PickUpVisual(Interactable* draggable);
    static Managed::ScriptCoroutine RestoreVisual(Interactable* draggable);
    static Managed::ScriptCoroutine GlideBack(Interactable* draggable);
    static Managed::ScriptCoroutine Settle(Interactable* draggable);
};
} // namespace GameFramework
