/*
 * Moves the name and body into the new thread's closure, so they outlive the call, and turns a
 * failed start into false.
 */
#include "cliframe/http/internal/thread.hpp"

#include <pthread.h>

#include <system_error>
#include <thread>

namespace cliframe::http::internal {

bool StartDetachedThread(std::string name, std::function<void()> body) {
  try {
    std::thread([name = std::move(name), body = std::move(body)] {
      (void)pthread_setname_np(pthread_self(), name.c_str());  // fails only for a name over 15 bytes
      // An exception that leaves body terminates the process.
      body();
    }).detach();
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

}  // namespace cliframe::http::internal
