#pragma once
// A stream buffer that takes a number of characters and then fails, as a
// full disk or a closed pipe does: writers must report the failure.

#include <cstddef>
#include <streambuf>

namespace quor::test {

// Accepts `room` characters, then fails.
class FullBuffer : public std::streambuf {
 public:
  explicit FullBuffer(std::size_t room) : room_(room) {}

 protected:
  int_type overflow(int_type c) override {
    if (room_ == 0) return traits_type::eof();
    --room_;
    return traits_type::not_eof(c);
  }

 private:
  std::size_t room_;
};

}  // namespace quor::test
