#pragma once
// The types of colour expressions.
//
// An element_descriptor says what a colour expression or a colour set
// denotes (a set, a guarded set, one colour, a guard, a sum of terms, or
// nothing well-typed) and of which component types its colours are made. A
// type_list_repr holds those component types as names:
//
//   "n"  an integer colour          "s"  a string colour
//   "d"  the black token            A    the colour set named A
//   <n,s>  a component that is itself a product, as one name
//
// Both are plain values; a descriptor owns its parts. elementOf compares
// two descriptors structurally against an environment, never by value.

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include <quor/auxi/auxi.h>
#include <quor/exc/exc.h>

namespace quor::colexpr {

class environment;

template <class T>
class type_list_repr {
 public:
  using container_type = std::vector<T>;
  using iterator = typename container_type::iterator;
  using const_iterator = typename container_type::const_iterator;

  void add(T const& name) { names_.push_back(name); }

  // Appends `other` as one component: its one name, or its textual form
  // ("<n,s>") when it holds several. An empty list has no component to
  // give; adding it throws quor::exc::Exc instead of inventing an empty name.
  void add(type_list_repr const& other) {
    if (other.names_.empty())
      throw quor::exc::Exc(QUOR_ORIGIN,
                           "a component without a type cannot be added to " + toString() + "\n");
    if (other.names_.size() < 2)
      names_.push_back(other.names_.front());
    else
      names_.push_back(other.toString());
  }

  // "<" names separated by "," ">"; "<>" when empty.
  std::string toString() const {
    std::string text = "<";
    for (std::size_t i = 0; i < names_.size(); ++i) {
      if (i > 0) text += ',';
      text += names_[i];
    }
    text += '>';
    return text;
  }

  bool operator==(type_list_repr const& other) const { return names_ == other.names_; }
  bool operator!=(type_list_repr const& other) const { return !(*this == other); }

  std::size_t size() const { return names_.size(); }
  bool empty() const { return names_.empty(); }
  void clear() { names_.clear(); }
  iterator begin() { return names_.begin(); }
  iterator end() { return names_.end(); }
  const_iterator begin() const { return names_.begin(); }
  const_iterator end() const { return names_.end(); }
  // The first name; the list must not be empty.
  T const& front() const { return names_.front(); }

 private:
  container_type names_;
};

template <class T>
std::ostream& operator<<(std::ostream& os, type_list_repr<T> const& list) {
  return os << list.toString();
}

class element_descriptor {
 public:
  // The values are fixed: the unfolder and the logs compare and print them.
  // Any other int is a valid value too, printed as "error".
  enum TType : int {
    UNSPECIFIED = 0,
    GUARDED_SET = 1,
    SET = 2,
    ELEMENT = 3,
    ERROR = 4,  // never produced
    GUARD = 5,
    INVALID = 6,
    PARTS = 7,
  };

  // UNSPECIFIED, everything empty: also the type of an unknown name.
  element_descriptor() = default;
  // `kind` with the one type name `typeName`.
  element_descriptor(TType kind, std::string const& typeName) : type_(kind) {
    types_.add(typeName);
  }

  // "unspecified", "s<..>" for sets, "e<..>" for elements, "guard",
  // "invalid", "error", or the parts' texts joined by "++" for PARTS.
  std::string toString() const;

  TType type_ = UNSPECIFIED;
  type_list_repr<std::string> types_;
  // PARTS: the descriptors of the terms in order. Type inference also
  // gathers the pieces of a single term (guard, multiplicity, colour) here.
  std::vector<element_descriptor> parts_;
  // The text of the expression this type was inferred from (for a guarded
  // set, its guard); the unfolder registers a structured colour set with it
  // as the set's defining text. Empty in descriptors the environment makes.
  std::string text_;
  // GUARDED_SET, and elements of such a set: the restricting guards in the
  // order met, joined by "&".
  std::string guard_;
};

std::ostream& operator<<(std::ostream& os, element_descriptor const& d);

// Whether a colour of type `element` lies in a colour set of type `set`:
// an ELEMENT against a SET or GUARDED_SET with as many components, each
// component's innermost names equal pairwise, where "n" also fits any
// integer colour set and "s" any string colour set of `env`. Values and
// guards are not looked at.
bool elementOf(element_descriptor const& element, element_descriptor const& set,
               environment const& env);

}  // namespace quor::colexpr
