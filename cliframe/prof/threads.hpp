// Threads: how the framework starts its threads, and a snapshot of every
// thread of the process with its stack (the "goroutine" profile; here a
// goroutine is a thread).
//
// Every thread the framework starts goes through StartThread, which names it
// (pthread_setname_np, so the name shows in /proc, top and debuggers) and
// remembers the stack that started it for the "threadcreate" profile.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace cliframe::prof {

// Starts a thread that names itself name (cut to the 15 bytes the kernel
// keeps) and runs body. The caller's stack is recorded as the thread's
// creation. Raises std::system_error when no thread can be started, as
// std::thread does. Thread-safe.
std::thread StartThread(std::string name, std::function<void()> body);

}  // namespace cliframe::prof
