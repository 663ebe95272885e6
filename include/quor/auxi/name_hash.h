#pragma once
// The hash of every table keyed by a name that the input chooses: the names
// of places, transitions, constants, functions and colour sets, string
// colours, ids of the formats read and written. It is SipHash-1-3 under a
// key drawn at random once per process, so that no input can pick names
// that fall into one bucket and make a table's look-ups cost its size:
// an unkeyed hash such as std::hash lets anyone who knows the algorithm
// make any number of names with one hash value. One compression and three
// finalisation rounds keep a short name's hash within a few nanoseconds of
// std::hash's while its output stays unpredictable without the key.
//
// The key changes from run to run, and so does the order in which a table
// hashed with it lists its entries: nothing a run writes (output, messages)
// may follow that order. Sort, or keep a list in the input's order beside
// the table.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace quor::aux {

// The 128-bit key of SipHash as two words, each read little-endian from
// the key's 16 bytes.
struct SipKey {
  std::uint64_t k0;
  std::uint64_t k1;
};

namespace sip_detail {

inline std::uint64_t rotl(std::uint64_t x, int b) { return x << b | x >> (64 - b); }

// The little-endian word of the 8 bytes at p, whatever p's alignment.
inline std::uint64_t load64(unsigned char const* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap64(v);
#endif
  return v;
}

inline std::uint64_t load32(unsigned char const* p) {
  std::uint32_t v;
  std::memcpy(&v, p, sizeof v);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  v = __builtin_bswap32(v);
#endif
  return v;
}

// The little-endian word of the n < 8 bytes at p: two overlapping 4-byte
// reads for 4 to 7 bytes, the first, middle and last byte for 1 to 3.
inline std::uint64_t loadTail(unsigned char const* p, std::size_t n) {
  if (n >= 4) return load32(p) | load32(p + n - 4) << (8 * (n - 4));
  if (n == 0) return 0;
  return std::uint64_t{p[0]} | std::uint64_t{p[n / 2]} << (8 * (n / 2)) |
         std::uint64_t{p[n - 1]} << (8 * (n - 1));
}

struct State {
  std::uint64_t v0, v1, v2, v3;
  void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }
};

}  // namespace sip_detail

// SipHash-C-D of `bytes` under `key`: C compression rounds per 8-byte word
// of the message, D finalisation rounds.
template <int C, int D>
std::uint64_t sipHash(SipKey key, std::string_view bytes) {
  sip_detail::State s{key.k0 ^ 0x736f6d6570736575ULL, key.k1 ^ 0x646f72616e646f6dULL,
                      key.k0 ^ 0x6c7967656e657261ULL, key.k1 ^ 0x7465646279746573ULL};
  auto const* p = reinterpret_cast<unsigned char const*>(bytes.data());
  std::size_t const n = bytes.size();
  auto compress = [&s](std::uint64_t m) {
    s.v3 ^= m;
    for (int i = 0; i < C; ++i) s.round();
    s.v0 ^= m;
  };
  unsigned char const* const end = p + (n & ~std::size_t{7});
  for (; p != end; p += 8) compress(sip_detail::load64(p));
  compress(std::uint64_t{n} << 56 | sip_detail::loadTail(p, n & 7));
  s.v2 ^= 0xff;
  for (int i = 0; i < D; ++i) s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

// A key from the system's random source. Throws quor::exc::Exc when there
// is none.
SipKey drawSipKey();

// SipHash-1-3 of the bytes of `name` under the process's key. The first
// call draws the key; it throws quor::exc::Exc when there is no random
// source.
inline std::uint64_t nameHash(std::string_view name) {
  static SipKey const key = drawSipKey();
  return sipHash<1, 3>(key, name);
}

// The hasher of the tables above. Transparent, so that a table that looks
// names up by std::string_view may hash a view and a string alike.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const {
    return static_cast<std::size_t>(nameHash(name));
  }
};

}  // namespace quor::aux

#if defined(__GLIBCXX__)
// libstdc++ scans an unordered container of up to 20 entries instead of
// hashing the key when the hash is not a fast one, as it does for
// std::hash of strings: a table of a few names (the weights of a net's
// arcs) is then looked up without a hash.
template <>
struct std::__is_fast_hash<quor::aux::NameHash> : std::false_type {};
#endif
