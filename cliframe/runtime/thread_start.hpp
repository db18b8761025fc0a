// StartThread: how the framework starts its threads.
//
// Every thread the framework starts goes through StartThread, which names it
// (pthread_setname_np, so the name shows in /proc, top and debuggers), runs
// its body through the guarded door (guarded.hpp) and tells the
// thread-start observer (hooks.hpp), through which a profiler remembers the
// stack that started it.
#pragma once

#include <functional>
#include <string>
#include <thread>

namespace cliframe::runtime {

// Starts a thread that names itself name (cut to the 15 bytes the kernel
// keeps) and runs body, with the labels (labels.hpp) of the calling thread. The thread-start observer, if one is registered, is
// then called on the caller's thread. An exception that escapes body is
// caught and reported with ReportFailure under the thread's name (see
// guarded.hpp); it ends the thread, not the process. Raises
// std::system_error when no thread can be started, as std::thread does.
// Thread-safe.
std::thread StartThread(std::string name, std::function<void()> body);

}  // namespace cliframe::runtime
