#pragma once
// Compile-time checks of a declaration's parameter list where its result
// type is the implementer's: `Params<A, B>::member(&X::f)` compiles only
// when X has a non-const member f taking exactly (A, B), whatever it
// returns; `memberConst` the same for a const member, `method` for a member
// whose constness is left open, `free` for a free function. Taking the address of an overload set
// picks the one overload with these parameters, so a missing or changed overload fails the build.

namespace quor::test {

template <class... A>
struct Params {
  template <class R, class C>
  static constexpr bool member(R (C::*)(A...)) {
    return true;
  }
  template <class R, class C>
  static constexpr bool memberConst(R (C::*)(A...) const) {
    return true;
  }
  template <class R, class C>
  static constexpr bool method(R (C::*)(A...)) {
    return true;
  }
  template <class R, class C>
  static constexpr bool method(R (C::*)(A...) const) {
    return true;
  }
  template <class R>
  static constexpr bool free(R (*)(A...)) {
    return true;
  }
};

}  // namespace quor::test
