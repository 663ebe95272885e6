#pragma once
// The net the read and write benchmarks of place/transition nets use: a ring
// of n places and n transitions, transition i taking a token from place i
// and putting two on place i+1; every seventh place marked.

#include <quor/andl/net.h>

#include <cstddef>
#include <memory>
#include <string>

namespace quor::bench {

inline std::shared_ptr<quor::andl::Net> ring(std::size_t n) {
  auto net = std::make_shared<quor::andl::Net>();
  net->name_ = "ring";
  net->type_ = quor::andl::NetType::PN;
  for (std::size_t i = 0; i < n; ++i) {
    auto p = std::make_shared<quor::andl::Place>();
    p->type_ = quor::andl::PlType::DISCRETE;
    p->name_ = "p" + std::to_string(i);
    p->marking_ = i % 7 == 0 ? "1" : "0";
    net->places_->push_back(std::move(p));
  }
  for (std::size_t i = 0; i < n; ++i) {
    auto t = std::make_shared<quor::andl::Transition>();
    t->name_ = "t" + std::to_string(i);
    t->conditions_ = std::make_unique<quor::andl::ConditionList>();
    t->updates_ = std::make_unique<quor::andl::UpdateList>();
    t->addUpdate("p" + std::to_string(i), "1", quor::andl::UpdateType::DECREASE);
    t->addUpdate("p" + std::to_string((i + 1) % n), "2", quor::andl::UpdateType::INCREASE);
    net->transitions_->push_back(std::move(t));
  }
  return net;
}

}  // namespace quor::bench
