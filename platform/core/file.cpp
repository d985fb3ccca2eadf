/*
 * Tells what stands at a path and reads whole files into memory through POSIX calls. Both public
 * functions classify by mode bits and share one wording for refusals. One asks about the path,
 * while the other asks about the descriptor it has already opened, so its verdict holds for the
 * very file it then reads.
 */
#include "platform/core/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace engine {
namespace {

std::string kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "is a folder, not a file";
  if (S_ISFIFO(mode)) return "is a FIFO, not a regular file";
  if (S_ISSOCK(mode)) return "is a socket, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a regular file";
  return "is not a regular file";
}

}  // namespace

FileInfo examineFile(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    // ENOTDIR means a parent in the path is not a folder, as in a.txt/b, so nothing can stand
    // there either.
    if (errno == ENOENT || errno == ENOTDIR) return {FileKind::Absent, ""};
    return {FileKind::Other, std::string("cannot be examined (") + std::strerror(errno) + ")"};
  }
  if (S_ISREG(st.st_mode)) return {FileKind::Regular, ""};
  return {FileKind::Other, kindOf(st.st_mode)};
}

std::optional<std::string> readRegularFile(const std::string& path, std::string& error) {
  // Non-blocking, so a FIFO swapped in after a check still cannot stall the open; the kind is
  // then judged on the open descriptor itself.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = errno == ENOENT ? std::string("does not exist")
                            : std::string("cannot be read (") + std::strerror(errno) + ")";
    return std::nullopt;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // The message is built before close, which may overwrite errno.
    error = std::string("cannot be examined (") + std::strerror(errno) + ")";
    ::close(fd);
    return std::nullopt;
  }
  if (!S_ISREG(st.st_mode)) {
    error = kindOf(st.st_mode);
    ::close(fd);
    return std::nullopt;
  }
  std::string bytes;
  // Only a hint to spare reallocations: the loop below reads to the end whatever size was
  // reported.
  if (st.st_size > 0) bytes.reserve(static_cast<size_t>(st.st_size));
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
      bytes.append(buf, static_cast<size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      error = std::string("cannot be read (") + std::strerror(errno) + ")";
      ::close(fd);
      return std::nullopt;
    }
  }
  ::close(fd);
  return bytes;
}

}  // namespace engine
