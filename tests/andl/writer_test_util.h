#pragma once
// Helpers of the ANDL and CANDL writer tests: the expected files, nets by
// hand, what a writer had written when it refused a net, and the refusals of
// the elements both formats write alike.

#include <quor/andl/net.h>
#include <quor/exc/exc.h>

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace quor::andl::test {

// The file `name` in the folder `folder` of the test data; an empty or
// missing file is a test failure.
inline std::string testData(std::string const& folder, std::string const& name) {
  std::ifstream in(std::string(QUOR_TEST_DATA) + "/" + folder + "/" + name, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  EXPECT_FALSE(s.str().empty()) << name;
  return s.str();
}

// What a `Writer` had written when `net` made it throw, and the message
// ("" when it did not throw). The writer must have reported the exception
// on standard error.
template <class Writer>
std::pair<std::string, std::string> writeFailure(std::shared_ptr<Net> const& net) {
  std::ostringstream out;
  testing::internal::CaptureStderr();
  try {
    Writer{net}(out);
  } catch (quor::exc::WriteExc const& e) {
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, std::string(e.what()) + "\n");
    return {out.str(), e.getMsg()};
  }
  testing::internal::GetCapturedStderr();
  return {out.str(), ""};
}

inline std::shared_ptr<Net> named(NetType type, std::string const& name) {
  auto net = std::make_shared<Net>();
  net->type_ = type;
  net->name_ = name;
  return net;
}

template <class T, class... Fields>
std::shared_ptr<T> make(Fields&&... fields) {
  return std::make_shared<T>(T{std::forward<Fields>(fields)...});
}

// A change that makes a net unwritable, and the message of the refusal.
struct Refusal {
  void (*mutate)(Net&);
  std::string message;
};

// The refusals of the elements ANDL and CANDL write alike, for a net with a
// function, a constant, a place, an observer, a transition with a condition
// and an update, and a coarse node.
inline std::vector<Refusal> sharedRefusals() {
  return {
      {[](Net& n) { n.functions_->front()->name_.clear(); }, "Function::output - name_ is empty!"},
      {[](Net& n) { n.functions_->front()->body_.clear(); }, "Function::output - body_ is empty!"},
      {[](Net& n) { n.constants_->front()->name_.clear(); }, "Constant::output - name_ is empty!"},
      {[](Net& n) { n.constants_->front()->type_ = static_cast<ConstantType>(2); },
       "Constant::output - type_ is wrong!"},
      {[](Net& n) { n.places_->front()->name_.clear(); }, "Place::output - name_ is empty!"},
      {[](Net& n) { n.observers_->front()->name_.clear(); }, "Observer::output - name_ is empty!"},
      {[](Net& n) { n.observers_->front()->function_.clear(); },
       "Observer::output - function_ is empty!"},
      {[](Net& n) { n.transitions_->front()->name_.clear(); },
       "Transition::output - name_ is empty!"},
      {[](Net& n) { n.transitions_->front()->conditions_->front()->place_.clear(); },
       "Condition::output - place_ is empty!"},
      {[](Net& n) { n.transitions_->front()->conditions_->front()->type_ = CondType(3); },
       "Condition::output - type_ is wrong!"},
      {[](Net& n) { n.transitions_->front()->updates_->front()->place_.clear(); },
       "Update::output - place_ is empty!"},
      {[](Net& n) { n.transitions_->front()->updates_->front()->type_ = UpdateType::UNSET; },
       "Update::output - type_ is wrong!"},
      {[](Net& n) { n.transitions_->front()->updates_->front()->value_.clear(); },
       "Update::output - value_ is empty!"},
      {[](Net& n) { n.coarse_->front()->name_.clear(); }, "Coarse::output - name_ is empty!"},
  };
}

}  // namespace quor::andl::test
