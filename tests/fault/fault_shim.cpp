// Makes one chosen file operation fail, for the fault tests. METRICS_FAULT is "<op>:<errno>"
// with op one of write (write, writev), fsync (fsync, fdatasync), close (close, fclose) and
// rename; METRICS_FAULT_PATH is a glob of the paths it acts on: the file behind the descriptor, or
// the source of a rename. With METRICS_UNTYPED_LISTING set, directory listings report no entry
// types, as some file systems do. With METRICS_LOOP_PATH a glob of directories, fstat of one of
// them reports the device and inode of the directory METRICS_LOOP_TARGET, as a file system with a
// directory cycle does. Every other call goes straight to the C library.
#include <dirent.h>
#include <dlfcn.h>
#include <fnmatch.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#define SHIM_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

template <typename F>
F next_definition(const char* name) {
  return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

// The errno to fail with when op is armed for path, else 0.
int armed(const char* op, const char* path) {
  const char* fault = std::getenv("METRICS_FAULT");
  const char* target = std::getenv("METRICS_FAULT_PATH");
  if (fault == nullptr || target == nullptr || path == nullptr) return 0;
  const auto length = std::strlen(op);
  if (std::strncmp(fault, op, length) != 0 || fault[length] != ':') return 0;
  if (::fnmatch(target, path, FNM_PATHNAME) != 0) return 0;
  return std::atoi(fault + length + 1);
}

// The path of the file behind fd; false when it has none.
bool path_of(int fd, char (&path)[4096]) {
  const auto link = "/proc/self/fd/" + std::to_string(fd);
  const auto n = ::readlink(link.c_str(), path, sizeof path - 1);
  if (n < 0) return false;
  path[n] = '\0';
  return true;
}

int armed_fd(const char* op, int fd) {
  if (std::getenv("METRICS_FAULT") == nullptr) return 0;
  char path[4096];
  return path_of(fd, path) ? armed(op, path) : 0;
}

}  // namespace

SHIM_EXPORT ssize_t write(int fd, const void* buffer, size_t count) {
  static const auto next = next_definition<ssize_t (*)(int, const void*, size_t)>("write");
  if (const int err = armed_fd("write", fd)) {
    errno = err;
    return -1;
  }
  return next(fd, buffer, count);
}

SHIM_EXPORT ssize_t writev(int fd, const struct iovec* iov, int count) {
  static const auto next = next_definition<ssize_t (*)(int, const struct iovec*, int)>("writev");
  if (const int err = armed_fd("write", fd)) {
    errno = err;
    return -1;
  }
  return next(fd, iov, count);
}

SHIM_EXPORT int fsync(int fd) {
  static const auto next = next_definition<int (*)(int)>("fsync");
  if (const int err = armed_fd("fsync", fd)) {
    errno = err;
    return -1;
  }
  return next(fd);
}

SHIM_EXPORT int fdatasync(int fd) {
  static const auto next = next_definition<int (*)(int)>("fdatasync");
  if (const int err = armed_fd("fsync", fd)) {
    errno = err;
    return -1;
  }
  return next(fd);
}

// A failed close still releases the descriptor, as on Linux.
SHIM_EXPORT int close(int fd) {
  static const auto next = next_definition<int (*)(int)>("close");
  const int err = armed_fd("close", fd);
  const int result = next(fd);
  if (err == 0) return result;
  errno = err;
  return -1;
}

SHIM_EXPORT int fclose(FILE* stream) {
  static const auto next = next_definition<int (*)(FILE*)>("fclose");
  const int err = armed_fd("close", ::fileno(stream));
  const int result = next(stream);
  if (err == 0) return result;
  errno = err;
  return EOF;
}

SHIM_EXPORT int rename(const char* from, const char* to) {
  static const auto next = next_definition<int (*)(const char*, const char*)>("rename");
  if (const int err = armed("rename", from)) {
    errno = err;
    return -1;
  }
  return next(from, to);
}

namespace {

template <typename Entry>
Entry* untyped(Entry* entry) {
  if (entry != nullptr && std::getenv("METRICS_UNTYPED_LISTING") != nullptr) {
    entry->d_type = DT_UNKNOWN;
  }
  return entry;
}

}  // namespace

SHIM_EXPORT struct dirent* readdir(DIR* dir) {
  static const auto next = next_definition<struct dirent* (*)(DIR*)>("readdir");
  return untyped(next(dir));
}

SHIM_EXPORT struct dirent64* readdir64(DIR* dir) {
  static const auto next = next_definition<struct dirent64* (*)(DIR*)>("readdir64");
  return untyped(next(dir));
}

namespace {

// Gives st, the status of fd, the identity of the loop's target when fd is one of the looping
// directories.
template <typename Status>
int looped(int fd, Status* st, int result) {
  const char* looping = std::getenv("METRICS_LOOP_PATH");
  const char* target = std::getenv("METRICS_LOOP_TARGET");
  char path[4096];
  struct stat target_st {};
  if (result != 0 || looping == nullptr || target == nullptr || !path_of(fd, path) ||
      ::fnmatch(looping, path, FNM_PATHNAME) != 0 || ::stat(target, &target_st) != 0) {
    return result;
  }
  st->st_dev = target_st.st_dev;
  st->st_ino = target_st.st_ino;
  return 0;
}

}  // namespace

SHIM_EXPORT int fstat(int fd, struct stat* st) {
  static const auto next = next_definition<int (*)(int, struct stat*)>("fstat");
  return looped(fd, st, next(fd, st));
}

// The name that a build with 64-bit file offsets calls.
SHIM_EXPORT int fstat64(int fd, struct stat64* st) {
  static const auto next = next_definition<int (*)(int, struct stat64*)>("fstat64");
  return looped(fd, st, next(fd, st));
}
