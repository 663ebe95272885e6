#pragma once
// The work stack on which the function language's evaluators walk a graph:
// the rate evaluation of SimulatorFunction (double values) and the colour
// evaluation of ColExprEvaluator (colour values). Each operator node whose
// operands are being evaluated holds one frame, so a graph of any depth is
// evaluated without recursion.
//
// An evaluation is an engine with two steps, run by frame_stack::walk:
//
//   // A leaf's value into `v` (null), or a frame pushed for an operator
//   // and the operand it evaluates first.
//   RFDAGS const* enter(RFDAGS const& node, Value& v);
//   // Takes the value `v` of the operand just evaluated into `f`; answers
//   // the next operand, or null with the frame's own value in `v`.
//   RFDAGS const* deliver(Frame& f, Value& v);
//
// Memory: the first `Inline` frames live inside the stack object, so an
// ordinary graph is evaluated without touching the heap. Deeper graphs
// spill into a vector that the thread keeps from one evaluation to the next,
// with the capacity of the deepest graph evaluated so far; an evaluation
// started inside another one (an argument that evaluates a function while
// it is read) spills into a vector of the next level of nesting. Frames are
// constructed when pushed and destroyed when popped, also when an error
// leaves a walk early.
//
// Threading: a stack serves one evaluation of one thread.

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <new>
#include <vector>

#include <quor/functions/rfdags.h>

namespace quor::functions {

// One operator node whose operands are being evaluated.
template <class Value, class Aux>
struct eval_frame {
  RFDAGS const* node = nullptr;
  std::uint32_t step = 0;  // operand values received so far
  Value acc{};             // the value built so far
  Aux aux{};               // an operand value kept for a later step
};

template <class Frame, std::size_t Inline = 16>
class frame_stack {
 public:
  frame_stack() = default;
  frame_stack(frame_stack const&) = delete;
  frame_stack& operator=(frame_stack const&) = delete;
  ~frame_stack() {
    while (size_ > 0) pop();
    if (spill_ != nullptr) {
      assert(spill_ == &spares_.vectors[spares_.used - 1]);
      --spares_.used;
    }
  }

  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  Frame& back() { return *top_; }

  // A default-constructed frame on top.
  Frame& push() {
    if (size_ < Inline) {
      top_ = new (&inline_[size_ * sizeof(Frame)]) Frame();
    } else {
      if (spill_ == nullptr) lease();
      top_ = &spill_->emplace_back();
    }
    ++size_;
    return *top_;
  }

  void pop() {
    if (size_ > Inline) {
      spill_->pop_back();
      --size_;
      top_ = size_ > Inline ? &spill_->back() : &slot(Inline - 1);
    } else {
      top_->~Frame();
      --size_;
      top_ = size_ > 0 ? &slot(size_ - 1) : nullptr;
    }
  }

  // Evaluates the operands of the frame on top, `first` the one it reads
  // first, and every frame the engine pushes on the way; leaves the top
  // frame's value in `v` once it is popped. Errors of the engine pass
  // unchanged, with the frames of the walk still on the stack.
  template <class Engine, class Value>
  void walk(Engine& engine, RFDAGS const* first, Value& v) {
    assert(size_ > 0);
    std::size_t const base = size_ - 1;
    RFDAGS const* pending = first;
    for (;;) {
      if (RFDAGS const* next = engine.enter(*pending, v)) {
        pending = next;
        continue;
      }
      // Hand the value up until some frame asks for another operand.
      for (;;) {
        if (RFDAGS const* next = engine.deliver(back(), v)) {
          pending = next;
          break;
        }
        pop();
        if (size_ == base) return;
      }
    }
  }

 private:
  // The vectors a thread's evaluations spill into, one per evaluation in
  // progress that has spilled, the innermost last: evaluations nest, so
  // the stack that leased the last one in use gives it back first. A deque,
  // so that another vector leaves those in use in place.
  struct spares {
    std::deque<std::vector<Frame>> vectors;
    std::size_t used = 0;
  };
  static inline thread_local spares spares_;

  void lease() {
    spares& s = spares_;
    if (s.used == s.vectors.size()) s.vectors.emplace_back();
    spill_ = &s.vectors[s.used++];
  }

  Frame& slot(std::size_t i) {
    return *std::launder(reinterpret_cast<Frame*>(&inline_[i * sizeof(Frame)]));
  }

  alignas(Frame) unsigned char inline_[Inline * sizeof(Frame)];
  std::size_t size_ = 0;
  Frame* top_ = nullptr;
  // Null until the first frame beyond the inline ones, then the leased
  // vector.
  std::vector<Frame>* spill_ = nullptr;
};

}  // namespace quor::functions
