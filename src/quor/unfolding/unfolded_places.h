#pragma once
// The unfolded places of one unfolding: each with the count of arcs that
// name it, in a table that finds a place by name in constant time and
// lists them in natural order.

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <quor/andl/net.h>
#include <quor/unfolding/name_index.h>

namespace quor::unfolding {

// One unfolded place and how many arcs name it.
struct UnfoldedPlace {
  // Conditions and updates of the unfolded net on the place; 0 leaves the
  // place out of the net.
  std::uint32_t connected = 0;
  std::shared_ptr<quor::andl::Place> place;
  // The name of the coloured place that made it (a key of the unfolder's
  // placeColorsets_, which outlives it).
  std::string const* colouredName = nullptr;
};

namespace detail {
struct place_name {
  std::string const& operator()(UnfoldedPlace const& p) const { return p.place->name_; }
};
}  // namespace detail

// The unfolded places: made in any order, looked up by name in constant
// time, listed in natural order. Entries never move.
class unfolded_place_table {
 public:
  UnfoldedPlace* find(std::string_view name) const { return byName_.find(name); }
  // Adds the place without entering it in the index: the caller knows its
  // name is new and finds it by other means until it calls enter.
  UnfoldedPlace* append(std::shared_ptr<quor::andl::Place> place, std::string const* colouredName);
  // Enters a place that append added.
  void enter(UnfoldedPlace* place) { byName_.insert(place); }
  // Enters the place under its name; null, entering nothing, when the name
  // is taken.
  UnfoldedPlace* insert(std::shared_ptr<quor::andl::Place> place, std::string const* colouredName);
  std::size_t size() const { return places_.size(); }
  // Removes the places from the `first`-th made on, from the index too, and
  // frees them; answers how many went. Pointers to them must be dropped
  // first.
  std::size_t dropFrom(std::size_t first);
  // Room for n places without growing the index.
  void reserve(std::size_t n) { byName_.reserve(n); }
  // Frees the index by name; find and insert must not be called after.
  void dropIndex() { byName_ = detail::name_index<UnfoldedPlace, detail::place_name>(); }
  // Every entry, by natural order of the names (alnat::alphanum_comp); names
  // that order as equal ("p01", "p1") by byte order.
  std::vector<UnfoldedPlace*> naturalOrder();

 private:
  std::deque<UnfoldedPlace> places_;
  detail::name_index<UnfoldedPlace, detail::place_name> byName_;
};

}  // namespace quor::unfolding
