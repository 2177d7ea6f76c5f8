/*
 * Reads and raises the nice value of the calling thread alone, addressing it by its kernel thread
 * id.
 */
#include "server/ThreadPriority.h"

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

namespace threadpriority {

namespace {
constexpr int kBackgroundNice = 10;
}

void background(const char* name) {
  if (name) pthread_setname_np(pthread_self(), name);
  // A thread already at 15 stays there.
  if (niceValue() < kBackgroundNice)
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kBackgroundNice);
}

int niceValue() {
  errno = 0;
  return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

}  // namespace threadpriority
