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

// The state before the message, under `key`.
inline State initial(SipKey key) {
  return State{key.k0 ^ 0x736f6d6570736575ULL, key.k1 ^ 0x646f72616e646f6dULL,
               key.k0 ^ 0x6c7967656e657261ULL, key.k1 ^ 0x7465646279746573ULL};
}

// The state of SipHash-C-D while it takes in a message: words, and strings
// as SipHash takes its message (their 8-byte words, then the rest with the
// length's low byte on top).
template <int C, int D>
class SipStream {
 public:
  // From the state initial(key) gives.
  explicit SipStream(State const& initial) : s_(initial) {}

  void word(std::uint64_t m) {
    s_.v3 ^= m;
    for (int i = 0; i < C; ++i) s_.round();
    s_.v0 ^= m;
  }

  void bytes(std::string_view bytes) {
    auto const* p = reinterpret_cast<unsigned char const*>(bytes.data());
    std::size_t const n = bytes.size();
    unsigned char const* const end = p + (n & ~std::size_t{7});
    for (; p != end; p += 8) word(load64(p));
    word(std::uint64_t{n} << 56 | loadTail(p, n & 7));
  }

  std::uint64_t finish() {
    s_.v2 ^= 0xff;
    for (int i = 0; i < D; ++i) s_.round();
    return s_.v0 ^ s_.v1 ^ s_.v2 ^ s_.v3;
  }

 private:
  State s_;
};

}  // namespace sip_detail

// SipHash-C-D of `bytes` from the state initial(key) gives: C compression
// rounds per 8-byte word of the message, D finalisation rounds.
template <int C, int D>
std::uint64_t sipHash(sip_detail::State const& initial, std::string_view bytes) {
  sip_detail::SipStream<C, D> s(initial);
  s.bytes(bytes);
  return s.finish();
}

// SipHash-C-D of the pair (first, second) in one pass, from the state
// initial(key) gives. The message is a word, then first: when second has
// at most 6 bytes, the word holds them, their number and the top bit set
// (a weight beside a place name mostly); else it is first's length (whose
// top bit no string sets), and second follows first. So no other pair
// gives the same message.
template <int C, int D>
std::uint64_t sipHash(sip_detail::State const& initial, std::string_view first,
                      std::string_view second) {
  sip_detail::SipStream<C, D> s(initial);
  std::size_t const n = second.size();
  bool const inWord = n <= 6;
  if (inWord)
    s.word(std::uint64_t{1} << 63 | std::uint64_t{n} << 48 |
           sip_detail::loadTail(reinterpret_cast<unsigned char const*>(second.data()), n));
  else
    s.word(first.size());
  s.bytes(first);
  if (!inWord) s.bytes(second);
  return s.finish();
}

// The same under `key`.
template <int C, int D>
std::uint64_t sipHash(SipKey key, std::string_view bytes) {
  return sipHash<C, D>(sip_detail::initial(key), bytes);
}

template <int C, int D>
std::uint64_t sipHash(SipKey key, std::string_view first, std::string_view second) {
  return sipHash<C, D>(sip_detail::initial(key), first, second);
}

// A key from the system's random source. Throws quor::exc::Exc when there
// is none.
SipKey drawSipKey();

// The initial state of SipHash under the process's key, worked out once.
// The first call draws the key; it throws quor::exc::Exc when there is no
// random source.
inline sip_detail::State const& nameState() {
  static sip_detail::State const state = sip_detail::initial(drawSipKey());
  return state;
}

// SipHash-1-3 of the bytes of `name` under the process's key.
inline std::uint64_t nameHash(std::string_view name) { return sipHash<1, 3>(nameState(), name); }

// The hash of the pair of names (first, second) under the process's key,
// in one pass: cheaper than combining the two names' hashes.
inline std::uint64_t nameHash(std::string_view first, std::string_view second) {
  return sipHash<1, 3>(nameState(), first, second);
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
