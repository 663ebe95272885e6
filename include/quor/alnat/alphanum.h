#pragma once
// Natural-order string comparison: runs of decimal digits compare by their
// numeric value, everything else character by character, so that "p9" sorts
// before "p10". Digits sort before every other character, and a string that
// is a prefix of another sorts first. Leading zeros do not count: "t001" and
// "t1" compare equal. Only the sign of a result is meaningful.
//
// Every form compares up to the first NUL character of its operands.

#include <cstring>
#include <string>

namespace alnat {

namespace impl {

// True exactly for the ASCII digits '0' to '9'.
inline bool alphanum_isdigit(char c) {
  return static_cast<unsigned char>(static_cast<unsigned char>(c) - 48) <= 9;
}

// Negative, 0 or positive as l sorts before, equal to or after r. Both
// arguments must be NUL-terminated. Non-digit characters compare as signed
// 8-bit values; digit runs are read modulo 2^64.
int alphanum_impl(char const* l, char const* r);

inline char const* c_str(std::string const& s) { return s.c_str(); }
inline char const* c_str(char const* s) { return s; }

}  // namespace impl

template <typename lT, typename rT>
int alphanum_comp(lT const& left, rT const& right) {
  return impl::alphanum_impl(impl::c_str(left), impl::c_str(right));
}

inline int alphanum_comp(char* l, char* r) { return impl::alphanum_impl(l, r); }
inline int alphanum_comp(char const* l, char const* r) { return impl::alphanum_impl(l, r); }
inline int alphanum_comp(char* l, char const* r) { return impl::alphanum_impl(l, r); }
inline int alphanum_comp(char const* l, char* r) { return impl::alphanum_impl(l, r); }
inline int alphanum_comp(std::string const& l, char* r) {
  return impl::alphanum_impl(l.c_str(), r);
}
inline int alphanum_comp(char* l, std::string const& r) {
  return impl::alphanum_impl(l, r.c_str());
}
inline int alphanum_comp(std::string const& l, char const* r) {
  return impl::alphanum_impl(l.c_str(), r);
}
inline int alphanum_comp(char const* l, std::string const& r) {
  return impl::alphanum_impl(l, r.c_str());
}

namespace impl {

// Plain byte order, used to keep apart names that are equal in natural order.
inline int byte_comp(std::string const& l, std::string const& r) { return l.compare(r); }
inline int byte_comp(char const* l, char const* r) { return std::strcmp(l, r); }

}  // namespace impl

// Ordering functor for ordered maps and sets: natural order first, and plain
// byte order between names that are equal in natural order ("t001" and "t1"),
// so that distinct names never collapse into one key.
template <typename T>
struct alphanum_less {
  bool operator()(T const& left, T const& right) const {
    int c = alphanum_comp(left, right);
    if (c != 0) return c < 0;
    return impl::byte_comp(left, right) < 0;
  }
};

}  // namespace alnat
