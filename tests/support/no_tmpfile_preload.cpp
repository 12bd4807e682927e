// SPDX-License-Identifier: MIT
// A preload library that makes the file system look as if it had no unnamed temporary files:
// every open with O_TMPFILE fails with EOPNOTSUPP, as on file systems without them, so that the
// replacing writer's fallback to named stand-ins can be run on any machine:
//
//   LD_PRELOAD=libno_tmpfile_preload.so sorrelwick archive build ...
//
// Every other open goes through to the C library unchanged.

#undef _FORTIFY_SOURCE  // the fortified open() is an inline wrapper that would clash with ours
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>

namespace {

using OpenFn = int (*)(const char*, int, ...);
using OpenAtFn = int (*)(int, const char*, int, ...);

bool unnamed(int flags) { return (flags & O_TMPFILE) == O_TMPFILE; }

mode_t mode_of(int flags, std::va_list args) {
  return (flags & O_CREAT) != 0 || unnamed(flags) ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

}  // namespace

extern "C" {

#define SORRELWICK_SHIM_OPEN(name)                                                     \
  int name(const char* path, int flags, ...) {                                         \
    std::va_list args;                                                                 \
    va_start(args, flags);                                                             \
    const mode_t mode = mode_of(flags, args);                                          \
    va_end(args);                                                                      \
    if (unnamed(flags)) {                                                              \
      errno = EOPNOTSUPP;                                                              \
      return -1;                                                                       \
    }                                                                                  \
    static const auto real = reinterpret_cast<OpenFn>(::dlsym(RTLD_NEXT, #name));      \
    return real(path, flags, mode);                                                    \
  }

#define SORRELWICK_SHIM_OPENAT(name)                                                   \
  int name(int dir, const char* path, int flags, ...) {                                \
    std::va_list args;                                                                 \
    va_start(args, flags);                                                             \
    const mode_t mode = mode_of(flags, args);                                          \
    va_end(args);                                                                      \
    if (unnamed(flags)) {                                                              \
      errno = EOPNOTSUPP;                                                              \
      return -1;                                                                       \
    }                                                                                  \
    static const auto real = reinterpret_cast<OpenAtFn>(::dlsym(RTLD_NEXT, #name));    \
    return real(dir, path, flags, mode);                                               \
  }

SORRELWICK_SHIM_OPEN(open)
SORRELWICK_SHIM_OPEN(open64)
SORRELWICK_SHIM_OPENAT(openat)
SORRELWICK_SHIM_OPENAT(openat64)

}  // extern "C"
