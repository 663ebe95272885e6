#pragma once
// Helpers of the interface tables: each takes a declaration by the type a
// caller writes, so a declaration that is gone, or whose parameters, result,
// constness or virtual slot changed, breaks the build (or the test that
// reads the slots) here rather than in a caller's program.

#include <cstddef>
#include <cstring>
#include <vector>

namespace quor_interface {

// Compiles only when the argument names a function or member, or an
// overload of one, of exactly the type T: converting an overload set to T
// picks the overload of that type, and one of any other type does not
// convert. declared_as<int (*)(char)>(&f), declared_as<int (C::*)() const>(&C::f).
template <class T>
constexpr bool declared_as(T) {
  return true;
}

// The parameters of a declaration whose result the library leaves open:
// each compiles only for a function (or overload) taking exactly A...,
// whatever it returns; `member` for a non-const member function,
// `const_member` for a const one, `any_member` where the constness is left
// open as well.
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
  template <class R, class C>
  static constexpr bool any_member(R (C::*f)(A...)) {
    return member(f);
  }
  template <class R, class C>
  static constexpr bool any_member(R (C::*f)(A...) const) {
    return const_member(f);
  }
};

// A member function of the signature Sig in class C, const or not, for the
// operations whose constness the interface leaves open but whose result it
// fixes: member_of<bool(std::string const&)>::in<C>(&C::f).
template <class Sig>
struct member_of;
template <class R, class... A>
struct member_of<R(A...)> {
  template <class C>
  static constexpr bool in(R (C::*f)(A...)) {
    return takes<A...>::any_member(f);
  }
  template <class C>
  static constexpr bool in(R (C::*f)(A...) const) {
    return takes<A...>::any_member(f);
  }
};

// Objects for unevaluated calls: an lvalue and a const lvalue of T.
template <class T>
T& lv();
template <class T>
T const& clv();

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Callers compiled against the library rely on the order of the virtual
// slots as well as on the signatures. Under the Itanium C++ ABI a pointer
// to a virtual member function holds 1 plus the byte offset of its slot in
// the virtual table, so the slot index can be read back from it. A virtual
// destructor takes two slots there, the complete and the deleting one.
constexpr bool kReadsVirtualSlots = true;

// The slot of a virtual member function, -1 for a non-virtual one; with an
// overload set, name the overload's type: virtual_slot<void (C::*)() const>(&C::f).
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

// The slots of `count` virtual operations that follow one another from the
// slot `first` on, to compare with the slots read from them in that order.
inline std::vector<std::ptrdiff_t> slots_from(std::ptrdiff_t first, std::size_t count) {
  std::vector<std::ptrdiff_t> slots(count);
  for (std::size_t i = 0; i < count; ++i) slots[i] = first + static_cast<std::ptrdiff_t>(i);
  return slots;
}

}  // namespace quor_interface
