#pragma once
// Links between game objects, components and transforms are plain pointers: an object freed while
// another still names it leaves that pointer dangling.

class Object;

// Drops every pointer holder keeps to gone: a game object's entry for it, a component's owner, a
// transform's father or child. Loading calls it on the objects it has read when one of the objects
// they link to turns out damaged and is freed before going live.
void ForgetLinksTo(Object& holder, const Object& gone);
