// Threads with a stack of a known size. The search recurses once per move of
// the stipulation; every thread that searches gets the same room as the main
// one, whatever the caller's stack limit is.
#pragma once

#include <cstddef>
#include <functional>
#include <thread>

// The stack of every searching thread.
inline constexpr std::size_t SEARCH_STACK_BYTES = std::size_t{64} << 20;

// Starts work on a new thread with a stack of `bytes`; the returned thread is
// not joinable when none could be made.
std::thread thread_with_stack(std::size_t bytes, std::function<void()> work);

// The hardware threads of the machine, at least 1.
int hardware_threads();
