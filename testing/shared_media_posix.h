#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace cid::testing {

// A server started in a session of its own, so that whatever it signals when it ends (its process
// group, its session) never reaches the test; ended when this goes.
class Server {
 public:
  Server(const std::vector<std::string>& command, const std::string& log);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  pid_t pid() const noexcept { return pid_; }
  // The server and every process it started, by PID, for stopping and resuming them.
  std::vector<pid_t> processes() const;
  void signal_all(int signal) const;

 private:
  pid_t pid_ = -1;
};

enum class MediumKind { btrfs, xfs, exfat, ntfs, sshfs, smbnetfs };

const char* name_of(MediumKind kind) noexcept;

// A medium made for one test in a scratch folder of its own, and removed with all of it when the
// object goes: a file system image on a loop device, mounted by the kernel or through FUSE, or a
// share that a server of its own serves on 127.0.0.1 at a free port, mounted through FUSE once or
// more. Needs root; what cannot be made here is told by `unavailable`.
class SharedMedium {
 public:
  SharedMedium(MediumKind kind, int mounts = 1);
  ~SharedMedium();
  SharedMedium(const SharedMedium&) = delete;
  SharedMedium& operator=(const SharedMedium&) = delete;

  // Why the medium could not be made; empty when it is there.
  const std::string& unavailable() const noexcept { return unavailable_; }
  // The folder for node files, through mount `mount`.
  const std::string& folder(int mount = 0) const { return folders_.at(mount); }
  // The same folder as the file server holds it, seen past every client.
  const std::string& served_folder() const noexcept { return served_; }
  // The share's server, null for a disk image.
  const Server* server() const noexcept { return server_.get(); }
  // The options the shares' mounts are made with, as cidfilter(1) gives them.
  static const char* sshfs_options() noexcept;
  static const char* smbnetfs_options() noexcept;

 private:
  bool run(const std::string& command);
  void make_image(MediumKind kind);
  void make_sshfs_share(int mounts);
  void make_samba_share(int mounts);

  std::string scratch_;
  std::string log_;
  std::string loop_device_;
  std::vector<std::string> mount_points_;
  std::vector<std::string> folders_;
  std::string served_;
  std::unique_ptr<Server> server_;
  std::string unavailable_;
};

}  // namespace cid::testing
