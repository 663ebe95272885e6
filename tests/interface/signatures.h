// Helpers of the interface checks: each names a declaration by the exact
// type a caller writes, so a declaration that is gone, or whose parameters,
// result or constness changed, no longer compiles where it is named.
#pragma once

namespace interface_check {

// A free function of exactly the type F; with an overload set, the one of
// that type.
template <class F>
constexpr bool fn(F*) {
  return true;
}

// A member of exactly the pointer-to-member type M.
template <class M>
constexpr bool mem(M) {
  return true;
}

// A member function of the signature Sig in class C, const or not, for the
// operations whose constness the interface leaves open:
// member_of<bool(std::string const&)>::in<C>(&C::f).
template <class Sig>
struct member_of;
template <class R, class... A>
struct member_of<R(A...)> {
  template <class C>
  static constexpr bool in(R (C::*)(A...)) {
    return true;
  }
  template <class C>
  static constexpr bool in(R (C::*)(A...) const) {
    return true;
  }
};

// Objects for unevaluated calls: an lvalue and a const lvalue of T.
template <class T>
T& lv();
template <class T>
T const& clv();

}  // namespace interface_check
