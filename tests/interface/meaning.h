#pragma once
// Helpers of the tables of meanings: the net a reader of the library gives
// for a text, and the message a call throws.

#include <quor/andl/andl_builder.h>
#include <quor/andl/net.h>
#include <quor/exc/exc.h>

#include <fstream>
#include <memory>
#include <string>

#include "support/temp_dir.h"

namespace quor_interface {

// The net that a reader of the library (made from a builder pointer, with
// bool parse(std::string file)) builds from `text` in a file named `name`;
// `accepted` receives what parse answered.
template <class Reader>
std::shared_ptr<quor::andl::Net> readText(std::string const& text, std::string const& name,
                                          bool* accepted = nullptr) {
  quor::test::TempDir dir("quor-meaning");
  std::string const file = dir.path() + "/" + name;
  std::ofstream(file) << text;
  quor::andl::simple_net_builder builder;
  Reader reader(&builder);
  bool const ok = reader.parse(file);
  if (accepted != nullptr) *accepted = ok;
  return builder.get();
}

// The message (getMsg) of the E that `call` throws; "<nothing thrown>" when
// it returns. An exception of another type passes on to fail the test.
template <class E = quor::exc::Exc, class F>
std::string thrownMessage(F&& call) {
  try {
    call();
  } catch (E const& e) {
    return e.getMsg();
  }
  return "<nothing thrown>";
}

}  // namespace quor_interface
