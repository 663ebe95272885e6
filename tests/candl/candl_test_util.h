#pragma once
// Helpers of the CANDL tests: nets from text through a temporary file, with
// what the reader writes on standard error captured.

#include "andl/andl_test_util.h"

#include <quor/andl/andl_builder.h>
#include <quor/candl/candl_parser.h>
#include <quor/candl/candl_writer.h>
#include <quor/exc/exc.h>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <utility>

namespace quor::candl::test {

using quor::andl::test::at;
using quor::andl::test::TempFile;

// Reads `text` into `b`; the reader's standard error is captured into
// `err` (when given). Throws what the reader throws.
inline bool readInto(quor::andl::builder& b, std::string const& text, std::string* err = nullptr) {
  TempFile f(text);
  candl_parser p(&b);
  ::testing::internal::CaptureStderr();
  bool ok;
  try {
    ok = p.parse(f.path());
  } catch (...) {
    std::string const captured = ::testing::internal::GetCapturedStderr();
    if (err) *err = captured;
    throw;
  }
  std::string const captured = ::testing::internal::GetCapturedStderr();
  if (err) *err = captured;
  return ok;
}

// The net read from `text` by a new net builder; a failure is a test
// failure (and an empty net).
inline std::shared_ptr<quor::andl::Net> parseNet(std::string const& text) {
  auto b = std::make_shared<quor::andl::simple_net_builder>();
  try {
    EXPECT_TRUE(readInto(*b, text));
  } catch (std::exception const& e) {
    ADD_FAILURE() << "refused: " << e.what() << "\n" << text;
  }
  return b->get();
}

// The message of the exception that reading `text` throws ("" when none)
// and what the reader wrote on standard error.
inline std::pair<std::string, std::string> readFailure(std::string const& text) {
  quor::andl::simple_net_builder b;
  std::string err;
  try {
    readInto(b, text, &err);
  } catch (quor::exc::Exc const& e) {
    return {e.getMsg(), err};
  }
  return {"", err};
}

inline std::string parseError(std::string const& text) { return readFailure(text).first; }

inline std::string errorAt(int line, int column, std::string const& near,
                           std::string const& reason = std::string()) {
  return "CANDL: Parse error on the line " + std::to_string(line) + " column " +
         std::to_string(column) + " near \"" + near + "\"" + (reason.empty() ? "" : ": " + reason) +
         "\n";
}

// The CANDL text of `net`; a refusal is a test failure (and "").
inline std::string written(std::shared_ptr<quor::andl::Net> const& net) {
  std::ostringstream out;
  ::testing::internal::CaptureStderr();
  try {
    EXPECT_TRUE(writer(net)(out));
  } catch (std::exception const& e) {
    ADD_FAILURE() << "refused: " << e.what();
  }
  ::testing::internal::GetCapturedStderr();
  return out.str();
}

}  // namespace quor::candl::test
