// A preload library for the kill test: counts the durable calls of a process (fsync, fdatasync,
// rename, renameat, link, linkat) and raises SIGKILL at call N, just before it or just after it
// returns.
//
//   DH_KILL_AT=N        the call to kill at (1-based); unset or 0: never
//   DH_KILL_AFTER=1     kill right after call N returns instead of before it
//   DH_KILL_TRACE=FILE  append one line per call ("<n> <call> <argument>") to FILE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

namespace {

std::atomic<long> calls{0};

long envNumber(const char* name) {
  const char* v = getenv(name);
  return v ? strtol(v, nullptr, 10) : 0;
}

void trace(long n, const char* call, const char* argument) {
  const char* path = getenv("DH_KILL_TRACE");
  if (!path || !*path) return;
  int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  char line[512];
  int len = snprintf(line, sizeof line, "%ld %s %s\n", n, call, argument ? argument : "");
  if (len > 0) {
    ssize_t ignored = write(fd, line, size_t(len) < sizeof line ? size_t(len) : sizeof line - 1);
    (void)ignored;
  }
  close(fd);
}

// Counts one call; kills before it when it is the one.
long before(const char* call, const char* argument) {
  long n = ++calls;
  trace(n, call, argument);
  if (n == envNumber("DH_KILL_AT") && envNumber("DH_KILL_AFTER") == 0) raise(SIGKILL);
  return n;
}

void after(long n) {
  if (n == envNumber("DH_KILL_AT") && envNumber("DH_KILL_AFTER") != 0) raise(SIGKILL);
}

template <typename F>
F real(const char* name) {
  return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

int fsync(int fd) {
  static auto next = real<int (*)(int)>("fsync");
  long n = before("fsync", "");
  int rc = next(fd);
  after(n);
  return rc;
}

int fdatasync(int fd) {
  static auto next = real<int (*)(int)>("fdatasync");
  long n = before("fdatasync", "");
  int rc = next(fd);
  after(n);
  return rc;
}

int rename(const char* from, const char* to) {
  static auto next = real<int (*)(const char*, const char*)>("rename");
  long n = before("rename", to);
  int rc = next(from, to);
  after(n);
  return rc;
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  static auto next = real<int (*)(int, const char*, int, const char*)>("renameat");
  long n = before("renameat", to);
  int rc = next(fromDir, from, toDir, to);
  after(n);
  return rc;
}

int link(const char* from, const char* to) {
  static auto next = real<int (*)(const char*, const char*)>("link");
  long n = before("link", to);
  int rc = next(from, to);
  after(n);
  return rc;
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  static auto next = real<int (*)(int, const char*, int, const char*, int)>("linkat");
  long n = before("linkat", to);
  int rc = next(fromDir, from, toDir, to, flags);
  after(n);
  return rc;
}

}  // extern "C"
