#include "engine/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace hush {

namespace {

std::string limitText(size_t bytes) {
  if (bytes >= (1u << 20) && bytes % (1u << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

int openRegularFile(const std::string& path, FileRead* result, std::string* why) {
  auto fail = [&](FileRead r, std::string text) {
    *result = r;
    *why = std::move(text);
    return -1;
  };
  if (path.find('\0') != std::string::npos) return fail(FileRead::Failed, "the name holds a NUL");
  // O_NONBLOCK: opening a FIFO with no writer returns at once instead of waiting for one;
  // O_NOCTTY: a terminal named here never becomes the game's controlling one.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    int err = errno;
    return fail(err == ENOENT ? FileRead::Missing : FileRead::Failed, std::strerror(err));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    int err = errno;
    ::close(fd);
    return fail(FileRead::Failed, std::strerror(err));
  }
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return fail(FileRead::NotRegular, S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file");
  }
  // Reads of a regular file never block anyway; the flag is cleared so that none of them ever
  // sees EAGAIN on an odd file system.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  *result = FileRead::Read;
  return fd;
}

FileRead readRegularFile(const std::string& path, size_t maxBytes, std::string* contents, std::string* why) {
  FileRead result;
  int fd = openRegularFile(path, &result, why);
  if (fd < 0) return result;
  auto tooLarge = [&](unsigned long long bytes) {
    ::close(fd);
    *why = std::to_string(bytes) + " bytes; at most " + limitText(maxBytes);
    return FileRead::TooLarge;
  };
  struct stat st {};
  if (::fstat(fd, &st) == 0 && static_cast<unsigned long long>(st.st_size) > maxBytes)
    return tooLarge(static_cast<unsigned long long>(st.st_size));
  contents->clear();
  contents->reserve(static_cast<size_t>(st.st_size));
  char chunk[1 << 16];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      *why = std::strerror(err);
      return FileRead::Failed;
    }
    if (n == 0) break;
    contents->append(chunk, static_cast<size_t>(n));
    if (contents->size() > maxBytes) return tooLarge(contents->size());
  }
  ::close(fd);
  return FileRead::Read;
}

}  // namespace hush
