#pragma once
// The hash of every table keyed by a name that the input chooses: the names
// of places, transitions, constants, functions and colour sets, string
// colours, ids of the formats read and written. It is SipHash-2-4 under a
// key drawn at random once per process, so that no input can pick names
// that fall into one bucket and make a table's look-ups cost its size:
// an unkeyed hash such as std::hash lets anyone who knows the algorithm
// make any number of names with one hash value.
//
// The key changes from run to run, and so does the order in which a table
// hashed with it lists its entries: nothing a run writes (output, messages)
// may follow that order. Sort, or keep a list in the input's order beside
// the table.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quor::aux {

// SipHash-2-4 of the bytes of `name` under the process's key. The first
// call draws the key from the system's random source; it throws
// quor::exc::Exc when there is none.
std::uint64_t nameHash(std::string_view name);

// The hasher of the tables above. Transparent, so that a table that looks
// names up by std::string_view may hash a view and a string alike.
struct NameHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view name) const {
    return static_cast<std::size_t>(nameHash(name));
  }
};

}  // namespace quor::aux
