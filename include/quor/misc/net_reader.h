#pragma once
// Reading a net file with the reader that its file-name ending selects.

#include <quor/andl/andl_builder.h>

#include <memory>
#include <string>

namespace quor::net {

// Owns the net builder that every read fills. Reading a second file with the
// same object adds its elements to the same net, under the same name checks.
class reader {
 public:
  reader();
  ~reader();
  reader(reader const&) = delete;
  reader& operator=(reader const&) = delete;

  // Reads the file with the reader of the first known ending that the whole
  // name ends with (case-sensitive). False, with nothing printed by the
  // dispatch itself, when no ending matches, when the file cannot be opened,
  // or when the reader refused the file after saying why (it answers false
  // instead of throwing); failure() then tells the first two apart. The
  // chosen reader's messages and exceptions pass through unchanged.
  bool operator()(std::string const& fileName);

  // Why the last call returned false: "unknown file type" or "cannot open
  // the file (<system reason>)"; empty after a successful call and after a
  // reader's own refusal, which it has reported itself.
  std::string const& failure() const;

  // The builder's net: the same shared net on every call.
  std::shared_ptr<quor::andl::Net> get() const;

 private:
  quor::andl::simple_net_builder builder_;
  std::string failure_;
};

}  // namespace quor::net
