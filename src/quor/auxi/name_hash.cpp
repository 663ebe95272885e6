#include <quor/auxi/name_hash.h>
#include <quor/exc/exc.h>

#include <sodium.h>

#include <array>

namespace quor::aux {

namespace {

using Key = std::array<unsigned char, crypto_shorthash_KEYBYTES>;

Key drawKey() {
  if (sodium_init() < 0)
    throw quor::exc::Exc(QUOR_ORIGIN, "no random source to draw the key of the name tables from");
  Key key;
  randombytes_buf(key.data(), key.size());
  return key;
}

}  // namespace

std::uint64_t nameHash(std::string_view name) {
  static Key const key = drawKey();
  std::array<unsigned char, crypto_shorthash_BYTES> out;
  crypto_shorthash(out.data(), reinterpret_cast<unsigned char const*>(name.data()), name.size(),
                   key.data());
  std::uint64_t h = 0;
  for (std::size_t i = out.size(); i-- > 0;) h = h << 8 | out[i];
  return h;
}

}  // namespace quor::aux
