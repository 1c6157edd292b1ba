// Running a piece of work on a thread whose stack size is known, instead of
// one that depends on the caller's stack limit.
#pragma once

#include <cstddef>
#include <functional>

// Runs work on a new thread with a stack of `bytes` and waits for it. When no
// such thread can be made, runs work on the calling thread; returns whether
// the thread was used. Calls from several threads are serialised while the
// thread is created.
bool run_with_stack(std::size_t bytes, const std::function<void()>& work);
