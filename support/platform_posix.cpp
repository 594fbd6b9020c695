// The platform on Linux: file services over a case-telling file system, made to look as if letter
// case did not count, and the process host.
#include "support/platform_posix.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "support/name_pattern.h"
#include "support/process_host.h"

namespace cid {

namespace {

// Home platform codes that only this layer gives.
constexpr OsCode invalid_function = 1;
constexpr OsCode unknown_unit = 20;
constexpr OsCode drive_not_ready = 21;
constexpr OsCode seek_error = 25;
constexpr OsCode lock_violation = 33;

struct ErrnoCode {
  int error;
  OsCode code;
};

constexpr ErrnoCode errno_codes[] = {
    {ENOENT, os_code::file_not_found},
    {ENOTDIR, os_code::path_not_found},
    // The home platform answers a path it cannot take as a path that is not there.
    {ENAMETOOLONG, os_code::path_not_found},
    {EMFILE, os_code::too_many_open_files},
    {ENFILE, os_code::too_many_open_files},
    {EACCES, os_code::access_denied},
    {EPERM, os_code::access_denied},
    // A folder where a file is expected is refused, as on the home platform.
    {EISDIR, os_code::access_denied},
    // The new name exists.
    {EEXIST, os_code::access_denied},
    // A symbolic link where a file to be written is expected, or a loop of links.
    {ELOOP, os_code::access_denied},
    // Outside a write, a full medium refuses the new entry, which the home platform reports so.
    {ENOSPC, os_code::access_denied},
    {EDQUOT, os_code::access_denied},
    // The fallback rename makes a link, which an entry with too many links refuses.
    {EMLINK, os_code::access_denied},
    {EBADF, os_code::invalid_handle},
    {ENOMEM, os_code::insufficient_memory},
    {EXDEV, os_code::not_same_device},
    {EROFS, os_code::write_protected},
    {EBUSY, os_code::sharing_violation},
    {ETXTBSY, os_code::sharing_violation},
    // A lease or lock that another process holds.
    {EAGAIN, lock_violation},
    {EIO, os_code::general_failure},
    // The device behind a name is not there, or a network file system does not answer.
    {ENXIO, drive_not_ready},
    {ETIMEDOUT, drive_not_ready},
    // A special file with no driver behind it.
    {ENODEV, unknown_unit},
    // A request the object cannot take: cutting a file open for reading, a folder moved into
    // itself.
    {EINVAL, invalid_function},
    // A position set on a pipe.
    {ESPIPE, seek_error},
};

// A failure this layer cannot name is reported as the home platform reports one it cannot
// classify, not as a code above 33, which would claim a file access error it does not know of.
constexpr OsCode unnamed_failure = os_code::general_failure;

OsCode failure_of_last_call() noexcept { return os_code_from_errno(errno); }

// Makes a call again for as long as a signal interrupts it.
template <class Call>
auto retrying(Call call) noexcept {
  auto result = call();
  while (result == -1 && errno == EINTR) result = call();
  return result;
}

// A write that meets a full medium ends short instead of failing.
bool medium_is_full(int error) noexcept {
  return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

struct FolderEntry {
  std::string name;
  unsigned char type;  // as the folder listing gives it (DT_REG, DT_DIR, DT_LNK, DT_UNKNOWN...)
};
using FolderEntries = std::vector<FolderEntry>;

// The entry that `name` names in a folder: the exact spelling if there is one, else the first
// one that differs only in letter case.
const FolderEntry* find_entry(const FolderEntries& entries, std::string_view name) noexcept {
  const auto exact = std::find_if(entries.begin(), entries.end(),
                                  [&](const FolderEntry& entry) { return entry.name == name; });
  if (exact != entries.end()) return &*exact;
  const auto other_case = std::find_if(
      entries.begin(), entries.end(),
      [&](const FolderEntry& entry) { return same_name_ignoring_case(entry.name, name); });
  return other_case != entries.end() ? &*other_case : nullptr;
}

// Reads every name of a folder ("" is the current one) but "." and "..", in the file system's
// order. A folder that is not there gives 3.
OsCode list_folder(const std::string& folder, FolderEntries& entries) {
  const char* const path = folder.empty() ? "." : folder.c_str();
  const int fd = retrying([&] { return ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (fd < 0) return errno == ENOENT ? os_code::path_not_found : failure_of_last_call();
  entries.clear();
  alignas(dirent64) std::array<char, 16384> buffer;
  for (;;) {
    const ssize_t length = retrying([&] { return ::getdents64(fd, buffer.data(), buffer.size()); });
    if (length < 0) {
      const OsCode code = failure_of_last_call();
      ::close(fd);
      return code;
    }
    if (length == 0) break;
    for (ssize_t at = 0; at < length;) {
      const auto* record = reinterpret_cast<const dirent64*>(buffer.data() + at);
      const std::string_view name = record->d_name;
      if (name != "." && name != "..") entries.push_back({std::string(name), record->d_type});
      at += record->d_reclen;
    }
  }
  ::close(fd);
  return os_code::success;
}

// A name of an entry in the current folder itself: no folder part, and not "." or "..", which
// name folders rather than entries.
bool in_current_folder(std::string_view name) noexcept {
  return !name.empty() && name.find('/') == std::string_view::npos && name != "." && name != "..";
}

// Names that begin with "." are what this system hides, as the home platform hides files that
// carry its hidden attribute.
bool is_hidden(std::string_view name) noexcept { return name.starts_with('.'); }

struct SplitName {
  std::string_view folder;  // "" for the current folder
  std::string_view leaf;
};

SplitName split_name(std::string_view name) noexcept {
  const std::size_t slash = name.rfind('/');
  if (slash == std::string_view::npos) return {{}, name};
  return {slash == 0 ? name.substr(0, 1) : name.substr(0, slash), name.substr(slash + 1)};
}

std::string joined(std::string_view folder, std::string_view leaf) {
  std::string path(folder);
  if (!path.empty() && path.back() != '/') path += '/';
  path += leaf;
  return path;
}

bool is_ordinary_file(const std::string& folder, const FolderEntry& entry) {
  if (is_hidden(entry.name)) return false;
  if (entry.type == DT_REG) return true;
  if (entry.type != DT_LNK && entry.type != DT_UNKNOWN) return false;
  // A link counts as what it leads to.
  struct stat status;
  const std::string path = joined(folder, entry.name);
  return retrying([&] { return ::stat(path.c_str(), &status); }) == 0 && S_ISREG(status.st_mode);
}

// A file this layer opened. Its position is known, and for a file it created or cut, its size, so
// that a call that would change nothing is not made.
struct OpenFile {
  int fd = -1;
  std::uint64_t position = 0;
  std::optional<std::uint64_t> size{};  // known for files this layer created or cut
};

class PosixPlatform final : public Platform {
 public:
  OsCode open_file(std::string_view name, AccessMode mode, FileHandle& handle) override;
  OsCode create_file(std::string_view name, FileHandle& handle) override;
  OsCode set_position(FileHandle handle, std::uint32_t offset) override;
  OsCode read_file(FileHandle handle, std::span<char> buffer, std::size_t& transferred) override;
  OsCode write_file(FileHandle handle, std::span<const char> bytes,
                    std::size_t& transferred) override;
  OsCode truncate_file(FileHandle handle) override;
  OsCode close_file(FileHandle handle) override;
  OsCode find_first(std::string_view pattern, SearchScope scope, FileSearch& search,
                    std::string& name) override;
  OsCode find_next(FileSearch& search, std::string& name) override;
  OsCode delete_file(std::string_view name) override;
  OsCode rename_file(std::string_view old_name, std::string_view new_name) override;

  void forget_cached_folders() noexcept { current_folder_.reset(); }

 private:
  // The names of the current folder, listed once when first needed.
  OsCode list_current_folder();
  // What the kept names say of `name`: its entry, or null when there is none; nothing when they
  // cannot tell (not kept, or not a name in the current folder).
  std::optional<const FolderEntry*> kept_entry(std::string_view name) const;
  OsCode list(const std::string& folder, const FolderEntries*& entries);
  // The path of the existing entry `name` names, component by component without regard to
  // letter case: 2 when its last component is not there, 3 when a folder on the way is not.
  // A folder that cannot be listed is taken as spelled.
  OsCode resolve_existing(std::string_view name, std::string& path);
  // The path for an entry that may exist: its folder part resolved, and the leaf in the spelling
  // of the entry that matches it, or as given when none does.
  OsCode resolve_possible(std::string_view name, std::string& path, bool& exists);
  // Runs `operation` on the path of the existing entry `name` names: from the kept names when
  // they answer, else on the exact spelling first and on the resolved one only when that is
  // not there.
  template <class Operation>
  OsCode on_existing(std::string_view name, Operation operation);
  // The folder part of a name resolved: 3 when that folder is not there.
  OsCode resolve_folder(std::string_view folder_part, std::string& folder);
  // The open file of a handle; null for a handle this layer did not give out or has closed.
  OpenFile* open_file_of(FileHandle handle) noexcept;

  void note_created(std::string_view name, const std::string& path);
  void note_deleted(std::string_view name, const std::string& path);
  void note_renamed(std::string_view old_name, const std::string& old_path,
                    std::string_view new_name, const std::string& new_path);

  std::optional<FolderEntries> current_folder_;
  FolderEntries listing_;  // the last listing of another folder
  std::unordered_map<FileHandle, OpenFile> open_files_;
};

OsCode PosixPlatform::list_current_folder() {
  if (current_folder_) return os_code::success;
  FolderEntries entries;
  if (const OsCode code = list_folder({}, entries)) return code;
  current_folder_ = std::move(entries);
  return os_code::success;
}

std::optional<const FolderEntry*> PosixPlatform::kept_entry(std::string_view name) const {
  if (!current_folder_ || !in_current_folder(name)) return std::nullopt;
  return find_entry(*current_folder_, name);
}

OsCode PosixPlatform::list(const std::string& folder, const FolderEntries*& entries) {
  if (folder.empty()) {
    if (const OsCode code = list_current_folder()) return code;
    entries = &*current_folder_;
    return os_code::success;
  }
  if (const OsCode code = list_folder(folder, listing_)) return code;
  entries = &listing_;
  return os_code::success;
}

OsCode PosixPlatform::resolve_existing(std::string_view name, std::string& path) {
  path.clear();
  if (name.starts_with('/')) path.push_back('/');
  std::string_view rest = name;
  while (!rest.empty()) {
    const std::size_t slash = rest.find('/');
    const std::string_view component = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash + 1);
    if (component.empty()) continue;
    const bool last = rest.find_first_not_of('/') == std::string_view::npos;
    std::string_view spelling = component;
    const FolderEntries* entries = nullptr;
    if (component != "." && component != "..") {
      const OsCode listed = list(path, entries);
      if (listed == os_code::path_not_found) return listed;
      if (listed == os_code::success) {
        const FolderEntry* entry = find_entry(*entries, component);
        if (entry == nullptr) return last ? os_code::file_not_found : os_code::path_not_found;
        spelling = entry->name;
      }
    }
    path = joined(path, spelling);
  }
  if (name.ends_with('/')) path += '/';
  return os_code::success;
}

OsCode PosixPlatform::resolve_folder(std::string_view folder_part, std::string& folder) {
  if (folder_part.empty()) {
    folder.clear();
    return os_code::success;
  }
  const OsCode code = resolve_existing(folder_part, folder);
  return code == os_code::file_not_found ? os_code::path_not_found : code;
}

OsCode PosixPlatform::resolve_possible(std::string_view name, std::string& path, bool& exists) {
  const SplitName split = split_name(name);
  std::string folder;
  if (const OsCode code = resolve_folder(split.folder, folder)) return code;
  exists = false;
  path = joined(folder, split.leaf);
  const FolderEntries* entries = nullptr;
  if (split.leaf.empty() || list(folder, entries) != os_code::success) return os_code::success;
  if (const FolderEntry* entry = find_entry(*entries, split.leaf)) {
    exists = true;
    path = joined(folder, entry->name);
  }
  return os_code::success;
}

template <class Operation>
OsCode PosixPlatform::on_existing(std::string_view name, Operation operation) {
  if (const auto kept = kept_entry(name)) {
    return *kept != nullptr ? operation((*kept)->name) : os_code::file_not_found;
  }
  const std::string exact(name);
  const OsCode code = operation(exact);
  if (code != os_code::file_not_found) return code;
  std::string path;
  if (const OsCode resolving = resolve_existing(name, path)) return resolving;
  return path == exact ? code : operation(path);
}

OsCode PosixPlatform::open_file(std::string_view name, AccessMode mode, FileHandle& handle) {
  // A file to be written must not be reached through a symbolic link, which could lead outside.
  const int flags = mode == AccessMode::read_only ? O_RDONLY | O_CLOEXEC | O_NOCTTY
                                                  : O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW;
  return on_existing(name, [&](const std::string& path) {
    const int fd = retrying([&] { return ::open(path.c_str(), flags); });
    if (fd < 0) return failure_of_last_call();
    handle = fd;
    open_files_[fd] = OpenFile{.fd = fd};
    return os_code::success;
  });
}

OsCode PosixPlatform::create_file(std::string_view name, FileHandle& handle) {
  std::string path;
  bool exists = false;
  if (const OsCode code = resolve_possible(name, path, exists)) return code;
  const int fd = retrying([&] {
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                  0666);
  });
  if (fd < 0) return failure_of_last_call();
  handle = fd;
  open_files_[fd] = OpenFile{.fd = fd, .size = 0};
  if (!exists) note_created(name, path);
  return os_code::success;
}

OsCode PosixPlatform::set_position(FileHandle handle, std::uint32_t offset) {
  OpenFile* const file = open_file_of(handle);
  if (file == nullptr) return os_code::invalid_handle;
  if (file->position == offset) return os_code::success;
  if (::lseek(file->fd, offset, SEEK_SET) < 0) return failure_of_last_call();
  file->position = offset;
  return os_code::success;
}

OsCode PosixPlatform::read_file(FileHandle handle, std::span<char> buffer,
                                std::size_t& transferred) {
  transferred = 0;
  OpenFile* const file = open_file_of(handle);
  if (file == nullptr) return os_code::invalid_handle;
  const ssize_t length = retrying([&] { return ::read(file->fd, buffer.data(), buffer.size()); });
  if (length < 0) return failure_of_last_call();
  transferred = static_cast<std::size_t>(length);
  file->position += transferred;
  return os_code::success;
}

OsCode PosixPlatform::write_file(FileHandle handle, std::span<const char> bytes,
                                 std::size_t& transferred) {
  transferred = 0;
  OpenFile* const file = open_file_of(handle);
  if (file == nullptr) return os_code::invalid_handle;
  OsCode code = os_code::success;
  while (transferred < bytes.size()) {
    const ssize_t length = retrying(
        [&] { return ::write(file->fd, bytes.data() + transferred, bytes.size() - transferred); });
    if (length < 0 && !medium_is_full(errno)) code = failure_of_last_call();
    if (length <= 0) break;
    transferred += static_cast<std::size_t>(length);
  }
  file->position += transferred;
  if (file->size) file->size = std::max(*file->size, file->position);
  return code;
}

OsCode PosixPlatform::truncate_file(FileHandle handle) {
  OpenFile* const file = open_file_of(handle);
  if (file == nullptr) return os_code::invalid_handle;
  if (file->size == file->position) return os_code::success;
  const auto position = static_cast<off_t>(file->position);
  if (retrying([&] { return ::ftruncate(file->fd, position); }) != 0) {
    return failure_of_last_call();
  }
  file->size = file->position;
  return os_code::success;
}

OsCode PosixPlatform::close_file(FileHandle handle) {
  OpenFile* const file = open_file_of(handle);
  if (file == nullptr) return os_code::invalid_handle;
  const int fd = file->fd;
  open_files_.erase(handle);
  // An interrupted close has released the descriptor all the same, so it is not made again.
  if (::close(fd) != 0 && errno != EINTR) return failure_of_last_call();
  return os_code::success;
}

OpenFile* PosixPlatform::open_file_of(FileHandle handle) noexcept {
  const auto found = open_files_.find(handle);
  return found != open_files_.end() ? &found->second : nullptr;
}

OsCode PosixPlatform::find_first(std::string_view pattern, SearchScope scope, FileSearch& search,
                                 std::string& name) {
  search = {};
  const SplitName split = split_name(pattern);
  if (split.leaf.empty()) return os_code::file_not_found;
  if (!has_wildcards(split.leaf)) {
    // One name: one look at its entry, no listing.
    struct stat status;
    std::string found;
    const OsCode code = on_existing(pattern, [&](const std::string& path) {
      const int looked = retrying([&] {
        return scope == SearchScope::ordinary_files ? ::stat(path.c_str(), &status)
                                                    : ::lstat(path.c_str(), &status);
      });
      if (looked != 0) return failure_of_last_call();
      found = split_name(path).leaf;
      return os_code::success;
    });
    if (code != os_code::success) return code;
    if (scope == SearchScope::ordinary_files && (!S_ISREG(status.st_mode) || is_hidden(found))) {
      return os_code::file_not_found;
    }
    search.names.push_back(std::move(found));
  } else {
    std::string folder;
    if (const OsCode code = resolve_folder(split.folder, folder)) return code;
    const FolderEntries* entries = nullptr;
    if (const OsCode code = list(folder, entries)) return code;
    for (const FolderEntry& entry : *entries) {
      if (!matches_name_pattern(split.leaf, entry.name)) continue;
      if (scope == SearchScope::ordinary_files && !is_ordinary_file(folder, entry)) continue;
      search.names.push_back(entry.name);
    }
    if (search.names.empty()) return os_code::file_not_found;
  }
  return find_next(search, name);
}

OsCode PosixPlatform::find_next(FileSearch& search, std::string& name) {
  if (search.next >= search.names.size()) return os_code::no_more_files;
  name = search.names[search.next++];
  return os_code::success;
}

OsCode PosixPlatform::delete_file(std::string_view name) {
  std::string deleted;
  const OsCode code = on_existing(name, [&](const std::string& path) {
    if (retrying([&] { return ::unlink(path.c_str()); }) != 0) return failure_of_last_call();
    deleted = path;
    return os_code::success;
  });
  if (code == os_code::success) note_deleted(name, deleted);
  return code;
}

// Never replaces an entry: the kernel's no-replace rename, or where the file system lacks it, a
// new link (which never replaces) and the removal of the old one.
OsCode rename_without_replacing(const std::string& from, const std::string& to) {
  if (retrying([&] {
        return ::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(),
                         RENAME_NOREPLACE);
      }) == 0) {
    return os_code::success;
  }
  if (errno != EINVAL && errno != ENOSYS) return failure_of_last_call();
  if (retrying([&] { return ::link(from.c_str(), to.c_str()); }) != 0) {
    return failure_of_last_call();
  }
  if (retrying([&] { return ::unlink(from.c_str()); }) != 0) {
    const OsCode code = failure_of_last_call();
    ::unlink(to.c_str());
    return code;
  }
  return os_code::success;
}

OsCode PosixPlatform::rename_file(std::string_view old_name, std::string_view new_name) {
  // The new name's folder is listed anyway, to refuse a new name that exists in another letter
  // case; for two names in the current folder that listing answers for the old name as well.
  if (in_current_folder(old_name) && in_current_folder(new_name)) list_current_folder();
  std::string old_path;
  if (const auto kept = kept_entry(old_name)) {
    if (*kept == nullptr) return os_code::file_not_found;
    old_path = (*kept)->name;
  } else {
    const OsCode found = on_existing(old_name, [&](const std::string& path) {
      struct stat status;
      if (retrying([&] { return ::lstat(path.c_str(), &status); }) != 0) {
        return failure_of_last_call();
      }
      old_path = path;
      return os_code::success;
    });
    if (found != os_code::success) return found;
  }
  std::string new_path;
  bool exists = false;
  if (const OsCode code = resolve_possible(new_name, new_path, exists)) return code;
  if (exists) return os_code::access_denied;
  const OsCode code = rename_without_replacing(old_path, new_path);
  if (code == os_code::success) note_renamed(old_name, old_path, new_name, new_path);
  return code;
}

// Keeping the current folder's names exact. A change made through a name with a folder part
// may concern the current folder under another name, so it makes the names forgotten instead.

void PosixPlatform::note_created(std::string_view name, const std::string& path) {
  if (!in_current_folder(name)) {
    forget_cached_folders();
  } else if (current_folder_) {
    current_folder_->push_back({path, DT_REG});
  }
}

void PosixPlatform::note_deleted(std::string_view name, const std::string& path) {
  if (!in_current_folder(name)) {
    forget_cached_folders();
  } else if (current_folder_) {
    std::erase_if(*current_folder_, [&](const FolderEntry& entry) { return entry.name == path; });
  }
}

void PosixPlatform::note_renamed(std::string_view old_name, const std::string& old_path,
                                 std::string_view new_name, const std::string& new_path) {
  if (!in_current_folder(old_name) || !in_current_folder(new_name)) {
    forget_cached_folders();
  } else if (current_folder_) {
    for (FolderEntry& entry : *current_folder_) {
      if (entry.name == old_path) entry.name = new_path;
    }
  }
}

// Writes all the bytes, as far as the descriptor takes them.
void write_all(int fd, std::string_view bytes) noexcept {
  while (!bytes.empty()) {
    const ssize_t length = retrying([&] { return ::write(fd, bytes.data(), bytes.size()); });
    if (length <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(length));
  }
}

// The longest command tail the home platform delivers.
constexpr std::size_t command_tail_limit = 127;

int argument_count = 0;
char** arguments = nullptr;

class PosixProcessHost final : public ProcessHost {
 public:
  std::span<const std::string_view> environment() override {
    if (!environment_) {
      environment_.emplace();
      for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        environment_->emplace_back(*entry);
      }
    }
    return *environment_;
  }

  // The arguments after the program name, one blank between each: the nearest this platform
  // has to the raw text after the program name.
  std::string command_tail() override {
    std::string tail;
    for (int index = 1; index < argument_count; ++index) {
      if (index > 1) tail += ' ';
      tail += arguments[index];
    }
    if (tail.size() > command_tail_limit) tail.resize(command_tail_limit);
    return tail;
  }

  void write_display(std::string_view message) noexcept override {
    const int terminal =
        retrying([] { return ::open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC); });
    if (terminal < 0) {
      write_all(STDERR_FILENO, message);
      write_all(STDERR_FILENO, "\n");
      return;
    }
    write_all(terminal, "\x1b[r");         // the whole screen is the window
    write_all(terminal, "\x1b[0;37;40m");  // light grey on black
    write_all(terminal, "\r\n");           // the start of the next line
    write_all(terminal, message);
    ::close(terminal);
  }

  // Nothing is buffered in this process, so nothing needs flushing.
  [[noreturn]] void exit_process(int status) override { ::_exit(status); }

 private:
  std::optional<std::vector<std::string_view>> environment_;
};

PosixPlatform& posix_platform() noexcept {
  static PosixPlatform platform;
  return platform;
}

}  // namespace

OsCode os_code_from_errno(int error) noexcept {
  for (const ErrnoCode& entry : errno_codes) {
    if (entry.error == error) return entry.code;
  }
  return unnamed_failure;
}

void forget_cached_folders() noexcept { posix_platform().forget_cached_folders(); }

Platform& system_platform() noexcept { return posix_platform(); }

ProcessHost& system_process_host() noexcept {
  static PosixProcessHost host;
  return host;
}

void set_command_line(int argc, char** argv) noexcept {
  argument_count = argc;
  arguments = argv;
}

}  // namespace cid
