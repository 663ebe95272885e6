#pragma once
// Tables sized for the largest use whose pages cost nothing until they are
// touched (the diagram store's node and hash tables, of which most runs use
// a small part), counted against the memory cap (quor/auxi/memory.h) by
// what their user touches rather than by their size.
//
// reserveUntouched maps `bytes`, zeroed, and counts none of them: null
// where the system refuses them, with the error kept for
// quor::aux::raiseKept. touchReserved counts `bytes` more of such a table
// as its user comes to touch them, and throws quor::aux::memory_exhausted,
// counting nothing, where that passes the cap. unreserve gives back a table
// of `bytes` together with the `touched` bytes counted for it; it takes
// null. A user that counts less than it touches makes the cap lie: count at
// least every page written before writing it.

#include <cstddef>

namespace quor::aux {

void* reserveUntouched(std::size_t bytes) noexcept;
void touchReserved(std::size_t bytes);
void unreserve(void* table, std::size_t bytes, std::size_t touched) noexcept;

}  // namespace quor::aux
