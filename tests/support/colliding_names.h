#pragma once
// Names that std::hash<std::string> sends to one value, for tests and
// benchmarks of tables that an input may try to fill with them.
//
// libstdc++ hashes a string with MurmurHash2's 64-bit multiply-and-xor over
// 8-byte blocks, under a fixed seed. Each block b enters the state h as
// h' = (h ^ mix(b)) * m, where mix(b) = shift(b * m) * m is a bijection; so
// after any first block a second block can be solved for that brings the
// state, and with it the hash, to one chosen value. The names are 16 bytes:
// a readable first block that numbers them and a solved second block of
// arbitrary bytes.

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace quor::test {

namespace detail {
inline constexpr std::uint64_t kMul = (std::uint64_t{0xc6a4a793} << 32) + 0x5bd1e995;
inline constexpr std::uint64_t kSeed = 0xc70f6907;

constexpr std::uint64_t shiftMix(std::uint64_t v) { return v ^ (v >> 47); }

constexpr std::uint64_t inverse(std::uint64_t odd) {
  std::uint64_t x = odd;  // correct to 3 bits; each step doubles them
  for (int i = 0; i < 5; ++i) x *= 2 - odd * x;
  return x;
}

inline std::uint64_t load(char const* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
}  // namespace detail

// Whether this standard library hashes strings as described above.
inline bool stdHashIsMurmur64() {
  if (sizeof(std::size_t) != 8) return false;
  std::string const probe = "abcdefgh";
  std::uint64_t h = detail::kSeed ^ (probe.size() * detail::kMul);
  h = (h ^ detail::shiftMix(detail::load(probe.data()) * detail::kMul) * detail::kMul) *
      detail::kMul;
  h = detail::shiftMix(detail::shiftMix(h) * detail::kMul);
  return h == std::hash<std::string>()(probe);
}

// `count` distinct 16-byte names with one std::hash value (where
// stdHashIsMurmur64()); the n-th begins with 'n' and n in 7 digits.
inline std::vector<std::string> collidingNames(std::size_t count) {
  using namespace detail;
  constexpr std::uint64_t kInv = inverse(kMul);
  constexpr std::uint64_t kTarget = 0x5157a7e5c0111de5;  // the state before the second block's
                                                         // multiplication, for every name
  std::vector<std::string> names;
  names.reserve(count);
  for (std::size_t n = 0; n < count; ++n) {
    std::string name = "n" + std::to_string(10000000 + n % 10000000).substr(1);
    std::uint64_t const h =
        (kSeed ^ (16 * kMul) ^ shiftMix(load(name.data()) * kMul) * kMul) * kMul;
    // mix(b) must be h ^ kTarget: b = mix^-1(h ^ kTarget).
    std::uint64_t const b = shiftMix((h ^ kTarget) * kInv) * kInv;
    name.append(reinterpret_cast<char const*>(&b), sizeof b);
    names.push_back(std::move(name));
  }
  return names;
}

// `count` distinct 16-character names of letters, digits and "_" with one
// std::hash value (where stdHashIsMurmur64()), each starting with a letter:
// names the readers take. A solved second block is such a name's in one try
// of some 75000, so this costs some hundred microseconds per name.
inline std::vector<std::string> collidingIdentifiers(std::size_t count) {
  using namespace detail;
  constexpr std::uint64_t kInv = inverse(kMul);
  constexpr std::uint64_t kTarget = 0x5157a7e5c0111de5;
  static char const kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  bool isIdChar[256] = {};
  for (char const* c = kDigits; *c != 0; ++c) isIdChar[static_cast<unsigned char>(*c)] = true;
  isIdChar[static_cast<unsigned char>('_')] = true;
  std::vector<std::string> names;
  names.reserve(count);
  // The first block: "p" and seven digits of base 62, counted up.
  char block[8] = {'p', '0', '0', '0', '0', '0', '0', '0'};
  int digit[8] = {};
  while (names.size() < count) {
    for (int i = 7; i > 0; --i) {
      if (++digit[i] < 62) {
        block[i] = kDigits[digit[i]];
        break;
      }
      digit[i] = 0;
      block[i] = kDigits[0];
    }
    std::uint64_t const h = (kSeed ^ (16 * kMul) ^ shiftMix(load(block) * kMul) * kMul) * kMul;
    std::uint64_t b = shiftMix((h ^ kTarget) * kInv) * kInv;
    char bytes[8];
    int n = 0;
    for (; n < 8 && isIdChar[b & 0xff]; ++n, b >>= 8) bytes[n] = static_cast<char>(b & 0xff);
    if (n < 8) continue;
    names.emplace_back(block, sizeof block);
    names.back().append(bytes, sizeof bytes);
  }
  return names;
}

}  // namespace quor::test
