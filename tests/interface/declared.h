#pragma once
// Helpers of the interface tables (diagrams, unfolding, exchange formats):
// ways to take a declaration by its type so that a changed parameter,
// result, constness or virtual slot breaks the build (or the one test that
// reads slots) here rather than in a caller's program.

#include <cstddef>
#include <cstring>

namespace quor_interface {

// Compiles only when the argument names a function, or an overload of one,
// of exactly the type T: converting an overload set to T picks the overload
// of that type, and a function of any other type does not convert.
template <class T>
constexpr bool declared_as(T) {
  return true;
}

// The parameters of a declaration whose result the library leaves open:
// each compiles only for a function (or overload) taking exactly A...,
// whatever it returns; `member` for a non-const member function,
// `const_member` for a const one.
template <class... A>
struct takes {
  template <class R>
  static constexpr bool fn(R (*)(A...)) {
    return true;
  }
  template <class R, class C>
  static constexpr bool member(R (C::*)(A...)) {
    return true;
  }
  template <class R, class C>
  static constexpr bool const_member(R (C::*)(A...) const) {
    return true;
  }
};

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Callers compiled against the library rely on the order of the virtual
// slots as well as on the signatures. Under the Itanium C++ ABI a pointer
// to a virtual member function holds 1 plus the byte offset of its slot in
// the virtual table, so the slot index can be read back from it.
constexpr bool kReadsVirtualSlots = true;

template <class M>
std::ptrdiff_t virtual_slot(M member) {
  static_assert(sizeof(M) == 2 * sizeof(std::ptrdiff_t), "an Itanium member function pointer");
  std::ptrdiff_t words[2];
  std::memcpy(words, &member, sizeof words);
  if ((words[0] & 1) == 0) return -1;  // not a virtual function
  return (words[0] - 1) / static_cast<std::ptrdiff_t>(sizeof(void*));
}
#else
constexpr bool kReadsVirtualSlots = false;

template <class M>
std::ptrdiff_t virtual_slot(M) {
  return -1;
}
#endif

}  // namespace quor_interface
