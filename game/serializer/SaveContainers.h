#pragma once
// How the generic array and list routines of the save format reach a container. A container type
// C (a managed array of E, a managed list of E) is made usable by a specialisation of
// SaveContainer<C> that provides:
//
//   using Element = E;
//   static int32_t Count(const C* c);                 // number of elements
//   static E Get(const C* c, int32_t i);              // element i (0 <= i < Count)
//   static C* CreateForRead(int32_t n);               // a new container about to receive n elements
//   static void Store(C* c, int32_t i, const E& v);   // element i of a container from CreateForRead
//                                                     // (arrays set slot i, lists append)
//
// and, for the block-copied routines of plain elements:
//
//   static const E* Data(const C* c);                 // the Count elements, contiguous
//   static C* CreateFilled(int32_t n, E** data);      // n elements (a list: capacity == count == n)
//                                                     // whose storage the reader fills through *data
//
// The routines never ask a container for anything else, so the byte format does not depend on how
// a container keeps its elements.

#include <type_traits>

template <class C>
struct SaveContainer;

// How code holds a container of type C: through a C*, unless its SaveContainer names a handle type
// of its own (`using Ref = ...;`, as the managed runtime's typed arrays do, which are handles).
template <class C, class = void>
struct SaveContainerRef
{
    using Type = C*;
};
template <class C>
struct SaveContainerRef<C, std::void_t<typename SaveContainer<C>::Ref>>
{
    using Type = typename SaveContainer<C>::Ref;
};
template <class C>
using SaveRef = typename SaveContainerRef<C>::Type;
// The container type behind a reference R (a C*, a const C* or a handle C).
template <class R>
using SaveContainerOf = std::remove_cv_t<std::remove_pointer_t<std::remove_cvref_t<R>>>;
