#include "base/threads.h"

#include <pthread.h>

#include <mutex>
#include <system_error>

std::thread thread_with_stack(std::size_t bytes, std::function<void()> work) {
    // std::thread takes no attributes; glibc's default attributes give the
    // stack size of every thread created while they are in force, so they
    // are set for this one creation and put back at once.
    static std::mutex creating;
    std::thread t;
    std::lock_guard<std::mutex> lock(creating);
    pthread_attr_t saved;
    const bool have_saved = pthread_getattr_default_np(&saved) == 0;
    pthread_attr_t attr;
    bool set = false;
    if (have_saved && pthread_attr_init(&attr) == 0) {
        set = pthread_attr_setstacksize(&attr, bytes) == 0 && pthread_setattr_default_np(&attr) == 0;
        pthread_attr_destroy(&attr);
    }
    if (set) {
        try {
            t = std::thread(std::move(work));
        } catch (const std::system_error&) {
            // No room for the stack: the caller goes on without the thread.
        }
        pthread_setattr_default_np(&saved);
    }
    if (have_saved) pthread_attr_destroy(&saved);
    return t;
}

int hardware_threads() {
    const unsigned n = std::thread::hardware_concurrency();
    return n == 0 ? 1 : static_cast<int>(n);
}
