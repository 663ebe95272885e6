#pragma once
// Runs a piece of a test on a thread with a small stack.
//
// A reader must refuse input of any nesting depth with its own error, also
// when its caller runs it on a worker thread with a small stack. Running a
// reader through onSmallStack turns a hidden recursion on user input into a
// crash of the test instead of a crash of a user's program.

#include <pthread.h>

#include <cstddef>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>

namespace quor::test {

// The stack a library reader must get by with.
constexpr std::size_t kSmallStack = 256 * 1024;

// Runs `f` on a new thread whose stack is `bytes` long, waits for it and
// returns what `f` returned, or throws what `f` threw. Keep test assertions
// out of `f`: return what is to be checked and check it on the caller's
// thread.
template <class F>
auto onSmallStack(F f, std::size_t bytes = kSmallStack) -> std::invoke_result_t<F&> {
  using R = std::invoke_result_t<F&>;
  struct Job {
    F* f = nullptr;
    std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> result{};
    std::exception_ptr error;
  };
  Job job;
  job.f = &f;

  auto run = [](void* arg) -> void* {
    auto* j = static_cast<Job*>(arg);
    try {
      if constexpr (std::is_void_v<R>) {
        (*j->f)();
        j->result = true;
      } else {
        j->result.emplace((*j->f)());
      }
    } catch (...) {
      j->error = std::current_exception();
    }
    return nullptr;
  };

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int status = pthread_attr_setstacksize(&attr, bytes);
  pthread_t thread;
  if (status == 0) status = pthread_create(&thread, &attr, run, &job);
  pthread_attr_destroy(&attr);
  if (status != 0) throw std::runtime_error("cannot start a thread: " + std::to_string(status));
  pthread_join(thread, nullptr);

  if (job.error) std::rethrow_exception(job.error);
  if constexpr (!std::is_void_v<R>) return std::move(*job.result);
}

}  // namespace quor::test
