#pragma once
// A table of what each byte is to a scanner or writer that looks at every
// character of large texts: one look a byte, made at compile time.
//
//   constexpr auto kClasses = byte_classes().set(" \t", kBlank).range('0', '9', kDigit);
//   if (kClasses[c] & kBlank) ...
//
// A byte no call names is 0; a later call gives a byte its class anew.

#include <string_view>

namespace quor::aux {

class byte_classes {
 public:
  // The bytes of `bytes` are of class `k`.
  constexpr byte_classes& set(std::string_view bytes, unsigned char k) {
    for (char c : bytes) of_[static_cast<unsigned char>(c)] = k;
    return *this;
  }
  // The bytes from `first` to `last` are of class `k`.
  constexpr byte_classes& range(unsigned char first, unsigned char last, unsigned char k) {
    for (int c = first; c <= last; ++c) of_[c] = k;
    return *this;
  }
  constexpr unsigned char operator[](char c) const { return of_[static_cast<unsigned char>(c)]; }

 private:
  unsigned char of_[256] = {};
};

}  // namespace quor::aux
