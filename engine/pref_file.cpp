#include "engine/pref_file.h"

#include "engine/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace hush {

namespace {

constexpr size_t kMaxListedProblems = 5;
constexpr std::string_view kHeader = "# hush preferences 1\n";
// Far beyond any real store; a file this big is not ours, and reading it whole would hurt.
constexpr off_t kMaxFileBytes = 64 << 20;

// '#' too, or a key that begins with it would read back as a comment.
bool needsEscape(unsigned char c) { return c < 0x20 || c == 0x7f || c == '\\' || c == '=' || c == '#'; }

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void appendEscaped(std::string& out, std::string_view key) {
  static constexpr char digits[] = "0123456789abcdef";
  for (char ch : key) {
    auto c = static_cast<unsigned char>(ch);
    if (needsEscape(c)) {
      out += "\\x";
      out += digits[c >> 4];
      out += digits[c & 15];
    } else {
      out += ch;
    }
  }
}

// False when an escape is malformed.
bool unescape(std::string_view in, std::string& out) {
  out.clear();
  for (size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '\\') {
      out += in[i];
      continue;
    }
    if (i + 3 >= in.size()) return false;
    if (in[i + 1] != 'x') return false;
    int hi = hexDigit(in[i + 2]), lo = hexDigit(in[i + 3]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    i += 3;
  }
  return true;
}

std::string errnoText(int err) { return std::strerror(err); }

bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

FilePrefs::FilePrefs(std::string path, Log* log) : path_(std::move(path)) {
  load();
  setLog(log);
}

int32_t FilePrefs::getInt(std::string_view key, int32_t defaultValue) const {
  auto it = values_.find(key);
  return it == values_.end() ? defaultValue : it->second;
}

void FilePrefs::setInt(std::string_view key, int32_t value) {
  if (auto it = values_.find(key); it != values_.end())
    it->second = value;
  else
    values_.emplace(std::string(key), value);
}

bool FilePrefs::hasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

void FilePrefs::setLog(Log* log) {
  log_ = log;
  if (!log_) return;
  for (; problemsLogged_ < loadProblems_.size(); ++problemsLogged_)
    log_->error(loadProblems_[problemsLogged_]);
}

std::string FilePrefs::format(const PrefMap& values) {
  std::vector<const PrefMap::value_type*> entries;
  entries.reserve(values.size());
  for (auto& e : values) entries.push_back(&e);
  std::sort(entries.begin(), entries.end(), [](auto* a, auto* b) { return a->first < b->first; });
  std::string out(kHeader);
  for (auto* e : entries) {
    appendEscaped(out, e->first);
    out += '=';
    char buf[16];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, e->second);
    out.append(buf, end);
    out += '\n';
  }
  return out;
}

PrefMap FilePrefs::parse(std::string_view text, const std::string& label, std::vector<std::string>* problems,
                         size_t* skipped) {
  PrefMap values;
  // A file of millions of bad lines gives a count and the first few, not a line each.
  size_t count = 0;
  auto problem = [&](size_t lineNo, const char* why) {
    if (++count <= kMaxListedProblems && problems)
      problems->push_back(label + " line " + std::to_string(lineNo) + " skipped: " + why);
  };
  std::string key;
  size_t lineNo = 0;
  while (!text.empty()) {
    ++lineNo;
    size_t nl = text.find('\n');
    if (nl == std::string_view::npos) {
      // A save always ends its last line; a line without one was cut short (a file written by
      // something else, or copied half-way), and its value may be missing digits.
      problem(lineNo, "cut short (no end of line)");
      break;
    }
    std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);  // edited on another system
    if (line.empty() || line.front() == '#') continue;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) {
      problem(lineNo, "no '=' between key and value");
      continue;
    }
    if (!unescape(line.substr(0, eq), key)) {
      problem(lineNo, "bad \\x escape in the key");
      continue;
    }
    std::string_view digits = line.substr(eq + 1);
    int32_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
      problem(lineNo, ec == std::errc::result_out_of_range ? "value out of the 32-bit range"
                                                           : "value is not a whole number");
      continue;
    }
    values.insert_or_assign(key, value);
  }
  if (problems && count > kMaxListedProblems)
    problems->push_back(label + ": " + std::to_string(count) + " lines skipped in all, the first " +
                        std::to_string(kMaxListedProblems) + " listed");
  if (skipped) *skipped = count;
  return values;
}

void FilePrefs::load() {
  FileRead opened;
  std::string why;
  int fd = openRegularFile(path_, &opened, &why);
  if (fd < 0) {
    if (opened != FileRead::Missing) {
      loadProblems_.push_back("Preferences " + path_ + " not read: " + why);
      unreadable_ = true;
    }
    return;
  }
  std::string text;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && st.st_size > kMaxFileBytes) {
    loadProblems_.push_back("Preferences " + path_ + " not read: larger than " +
                            std::to_string(kMaxFileBytes >> 20) + " MiB");
    unreadable_ = true;
    ::close(fd);
    return;
  }
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      loadProblems_.push_back("Preferences " + path_ + " read only in part: " + errnoText(errno));
      unreadable_ = true;
      break;
    }
    if (n == 0) break;
    text.append(buf, static_cast<size_t>(n));
    if (static_cast<off_t>(text.size()) > kMaxFileBytes) {
      loadProblems_.push_back("Preferences " + path_ + " read only in part: larger than " +
                              std::to_string(kMaxFileBytes >> 20) + " MiB");
      unreadable_ = true;
      break;
    }
  }
  ::close(fd);
  size_t skipped = 0;
  values_ = parse(text, "Preferences " + path_, &loadProblems_, &skipped);
  damaged_ = skipped > 0;
}

// A file the store could not read whole, or whose bad lines it skipped, holds what no save can
// give back: before the first save replaces it, it gets a name of its own beside it. A damaged
// file is linked (it stays in place until the rename, so a crash in between loses nothing); one
// that could not be read is moved, as it may not be linkable (a directory).
bool FilePrefs::keepAside(std::string* why) {
  const char* suffix = unreadable_ ? ".unreadable" : ".damaged";
  for (int n = 0; n < 100; ++n) {
    std::string name = path_ + suffix + (n ? "-" + std::to_string(n) : "");
    if (!unreadable_) {
      if (::link(path_.c_str(), name.c_str()) == 0) return keptAs(name);
      if (errno == EEXIST) continue;
      if (errno == ENOENT) return true;  // gone meanwhile: nothing to keep
    }
    // Never over an earlier backup.
    if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0)
      return keptAs(name);
    if (errno == EEXIST) continue;
    if (errno == ENOENT) return true;
    *why = "cannot keep it as " + name + ": " + errnoText(errno);
    return false;
  }
  *why = "cannot keep it aside: 100 backups are there already";
  return false;
}

bool FilePrefs::keptAs(const std::string& name) {
  keptAside_ = name;
  keptUnread_ = unreadable_;
  if (log_)
    log_->write("Preferences " + path_ +
                (unreadable_ ? " could not be read" : " had lines that were skipped") + ": kept as " + name);
  unreadable_ = damaged_ = false;
  return true;
}

KeptProgress FilePrefs::tellKeptProgress() {
  if (told_) return {};
  if (unreadable_ || damaged_) {
    const bool unread = unreadable_;
    std::string why;
    if (!keepAside(&why)) {
      told_ = true;
      if (log_) log_->error("Preferences " + path_ + " not kept aside: " + why);
      return {path_, unread, false};
    }
  }
  if (keptAside_.empty()) return {};
  told_ = true;
  return {keptAside_, keptUnread_, true};
}

namespace {
// Where a save goes: a link's target, so that a store kept elsewhere through a link stays there
// and the link stays a link.
std::string savedTo(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path at = path;
  for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(at, ec)); ++hops) {
    fs::path next = fs::read_symlink(at, ec);
    if (ec) break;
    at = next.is_absolute() ? next : at.parent_path() / next;
  }
  return at.string();
}
}  // namespace

bool FilePrefs::save() {
  saveError_.clear();
  const std::string text = format(values_);
  const std::string target = savedTo(path_);
  std::string tmp = target + ".tmp-XXXXXX";
  auto fail = [&](const std::string& why) {
    saveError_ = why;
    if (log_) log_->error("Preferences not saved to " + path_ + ": " + why);
    return false;
  };

  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return fail("cannot create " + tmp + ": " + errnoText(errno));
  // mkostemp makes the file 0600: the store keeps the mode it had (a new one gets 0644 under the
  // umask, as any file the game writes).
  struct stat old {};
  mode_t mode = 0;
  if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    mode = old.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0644 & ~mask;
  }
  ::fchmod(fd, mode);
  bool written = writeAll(fd, text);
  int err = errno;
  if (written && durable_ && ::fsync(fd) != 0) written = false, err = errno;
  if (::close(fd) != 0 && written) written = false, err = errno;
  if (!written) {
    ::unlink(tmp.c_str());
    return fail("cannot write " + tmp + ": " + errnoText(err));
  }
  if (unreadable_ || damaged_) {
    std::string why;
    if (!keepAside(&why)) {
      ::unlink(tmp.c_str());
      return fail("the file there was not read whole and " + why + "; it is left as it is");
    }
  }
  if (::rename(tmp.c_str(), target.c_str()) != 0) {
    err = errno;
    ::unlink(tmp.c_str());
    return fail("cannot rename " + tmp + ": " + errnoText(err));
  }

  if (!durable_) return true;
  // The rename itself lives in the directory: without this a power cut could bring back the old
  // file (or none) although the new one was complete.
  std::string dir = std::filesystem::path(target).parent_path().string();
  if (dir.empty()) dir = ".";
  int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return fail("cannot open the directory " + dir + ": " + errnoText(errno));
  // Some file systems cannot sync a directory (EINVAL); their renames are as durable as it gets.
  bool synced = ::fsync(dfd) == 0 || errno == EINVAL;
  err = errno;
  ::close(dfd);
  if (!synced) return fail("cannot flush the directory " + dir + ": " + errnoText(err));
  return true;
}

}  // namespace hush
