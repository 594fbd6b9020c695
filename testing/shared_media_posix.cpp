#include "testing/shared_media_posix.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

namespace cid::testing {

namespace {

namespace fs = std::filesystem;

std::string in_quotes(const std::string& word) {
  std::string out = "'";
  for (const char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// A port on 127.0.0.1 that nothing listens on now.
int free_port() {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  const bool bound = ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  ::close(s);
  return bound ? ntohs(address.sin_port) : 0;
}

bool listening(int port) {
  const int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool connected = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(s);
  return connected;
}

// Waits up to `seconds` for `ready`.
template <class Ready>
bool within(double seconds, Ready ready) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

bool have(const char* program) {
  return std::system(("command -v " + std::string(program) + " >/dev/null 2>&1").c_str()) == 0;
}

void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::string random_word() {
  std::random_device device;
  std::string word;
  for (int i = 0; i < 16; ++i) word += "abcdefghijklmnopqrstuvwxyz0123456789"[device() % 36];
  return word;
}

// The parent of a process, from /proc; -1 when it is gone.
pid_t parent_of(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return -1;
  std::istringstream rest(line.substr(line.rfind(')') + 2));
  char state = 0;
  pid_t parent = -1;
  rest >> state >> parent;
  return parent;
}

}  // namespace

Server::Server(const std::vector<std::string>& command, const std::string& log) {
  pid_ = ::fork();
  if (pid_ == 0) {
    ::setsid();
    std::FILE* const out = std::fopen(log.c_str(), "a");
    if (out != nullptr) {
      ::dup2(::fileno(out), 1);
      ::dup2(::fileno(out), 2);
    }
    if (std::freopen("/dev/null", "r", stdin) == nullptr) ::_exit(127);
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
}

Server::~Server() {
  if (pid_ <= 0) return;
  signal_all(SIGCONT);
  ::kill(pid_, SIGTERM);
  if (!within(5, [&] { return ::waitpid(pid_, nullptr, WNOHANG) == pid_; })) {
    signal_all(SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

std::vector<pid_t> Server::processes() const {
  std::vector<pid_t> found = {pid_};
  // Every process whose parents lead to the server, found by walking /proc until no more turn up.
  for (bool more = true; more;) {
    more = false;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc")) {
      const std::string name = entry.path().filename().string();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      const pid_t pid = std::stoi(name);
      if (std::find(found.begin(), found.end(), pid) != found.end()) continue;
      if (std::find(found.begin(), found.end(), parent_of(pid)) != found.end()) {
        found.push_back(pid);
        more = true;
      }
    }
  }
  return found;
}

void Server::signal_all(int signal) const {
  for (const pid_t pid : processes()) ::kill(pid, signal);
}

const char* name_of(MediumKind kind) noexcept {
  switch (kind) {
    case MediumKind::btrfs:
      return "btrfs";
    case MediumKind::xfs:
      return "xfs";
    case MediumKind::exfat:
      return "exfat";
    case MediumKind::ntfs:
      return "ntfs";
    case MediumKind::sshfs:
      return "sshfs";
    case MediumKind::smbnetfs:
      return "smbnetfs";
  }
  return "?";
}

const char* SharedMedium::sshfs_options() noexcept {
  return "reconnect,ServerAliveInterval=1,ServerAliveCountMax=2,ConnectTimeout=2,cache=no";
}

const char* SharedMedium::smbnetfs_options() noexcept { return "smb_timeout=2000"; }

SharedMedium::SharedMedium(MediumKind kind, int mounts) {
  if (::geteuid() != 0) {
    unavailable_ = "needs root to make and mount a medium";
    return;
  }
  std::string name_template = (fs::temp_directory_path() / "cidfilter-medium-XXXXXX").string();
  if (::mkdtemp(name_template.data()) == nullptr) {
    unavailable_ = "cannot make a scratch folder";
    return;
  }
  scratch_ = name_template;
  log_ = scratch_ + "/set-up.log";
  switch (kind) {
    case MediumKind::btrfs:
    case MediumKind::xfs:
    case MediumKind::exfat:
    case MediumKind::ntfs:
      make_image(kind);
      break;
    case MediumKind::sshfs:
      make_sshfs_share(mounts);
      break;
    case MediumKind::smbnetfs:
      make_samba_share(mounts);
      break;
  }
  if (unavailable_.empty() && served_.empty()) served_ = folders_.at(0);
}

SharedMedium::~SharedMedium() {
  for (auto point = mount_points_.rbegin(); point != mount_points_.rend(); ++point) {
    if (!run("umount " + in_quotes(*point))) run("umount -l " + in_quotes(*point));
  }
  server_.reset();
  if (!loop_device_.empty()) run("losetup -d " + in_quotes(loop_device_));
  if (!scratch_.empty()) {
    std::error_code ignored;
    fs::remove_all(scratch_, ignored);
  }
}

bool SharedMedium::run(const std::string& command) {
  return std::system(("(" + command + ") </dev/null >>" + in_quotes(log_) + " 2>&1").c_str()) == 0;
}

void SharedMedium::make_image(MediumKind kind) {
  struct Recipe {
    const char* size;
    const char* make;   // followed by the device
    const char* mount;  // followed by the device and the folder
    const char* package;
  };
  const Recipe recipe = [&]() -> Recipe {
    switch (kind) {
      case MediumKind::btrfs:
        return {"256M", "mkfs.btrfs -q -f", "mount", "btrfs-progs"};
      case MediumKind::xfs:
        return {"320M", "mkfs.xfs -q -f", "mount", "xfsprogs"};
      case MediumKind::exfat:
        return {"64M", "mkfs.exfat", "mount.exfat-fuse", "exfat-fuse and exfatprogs"};
      default:
        return {"64M", "mkfs.ntfs -Q -F -q", "ntfs-3g", "ntfs-3g"};
    }
  }();
  const std::string image = scratch_ + "/image";
  const std::string point = scratch_ + "/medium";
  fs::create_directory(point);
  if (!run(std::string("truncate -s ") + recipe.size + " " + in_quotes(image))) {
    unavailable_ = "cannot make an image file";
    return;
  }
  std::FILE* const attach =
      ::popen(("losetup -f --show " + in_quotes(image) + " 2>/dev/null").c_str(), "r");
  char device[64] = {};
  if (attach == nullptr || std::fgets(device, sizeof device, attach) == nullptr) {
    if (attach != nullptr) ::pclose(attach);
    unavailable_ = "no loop device to attach the image to";
    return;
  }
  ::pclose(attach);
  loop_device_ = device;
  if (!loop_device_.empty() && loop_device_.back() == '\n') loop_device_.pop_back();
  if (!run(std::string(recipe.make) + " " + in_quotes(loop_device_)) ||
      !run(std::string(recipe.mount) + " " + in_quotes(loop_device_) + " " + in_quotes(point))) {
    unavailable_ = std::string("cannot make or mount the medium (needs ") + recipe.package + ")";
    return;
  }
  mount_points_.push_back(point);
  folders_.push_back(point + "/node");
  fs::create_directory(folders_.back());
}

void SharedMedium::make_sshfs_share(int mounts) {
  if (!have("sshfs") || !fs::exists("/usr/sbin/sshd")) {
    unavailable_ = "needs sshfs and sshd (Debian packages sshfs, openssh-server)";
    return;
  }
  const std::string share = scratch_ + "/share";
  fs::create_directories(share + "/node");
  served_ = share + "/node";
  if (!run("ssh-keygen -q -t ed25519 -N '' -f " + in_quotes(scratch_ + "/host_key")) ||
      !run("ssh-keygen -q -t ed25519 -N '' -f " + in_quotes(scratch_ + "/user_key"))) {
    unavailable_ = "cannot make the keys";
    return;
  }
  fs::copy_file(scratch_ + "/user_key.pub", scratch_ + "/authorized_keys");
  const int port = free_port();
  write_text(scratch_ + "/sshd_config",
             "Port " + std::to_string(port) + "\nListenAddress 127.0.0.1\nHostKey " + scratch_ +
                 "/host_key\nAuthorizedKeysFile " + scratch_ +
                 "/authorized_keys\nPidFile none\nPermitRootLogin prohibit-password\n"
                 "StrictModes no\nUsePAM no\nPasswordAuthentication no\n"
                 "Subsystem sftp internal-sftp\n");
  fs::create_directories("/run/sshd");  // sshd's own unprivileged part runs there
  server_ = std::make_unique<Server>(
      std::vector<std::string>{"/usr/sbin/sshd", "-D", "-e", "-f", scratch_ + "/sshd_config"},
      log_);
  if (!within(10, [&] { return listening(port); })) {
    unavailable_ = "sshd did not start";
    return;
  }
  for (int mount = 0; mount < mounts; ++mount) {
    const std::string point = scratch_ + "/mount" + std::to_string(mount);
    fs::create_directory(point);
    if (!run(
            "sshfs -p " + std::to_string(port) + " -o " + sshfs_options() +
            ",IdentityFile=" + in_quotes(scratch_ + "/user_key") +
            ",BatchMode=yes,StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null root@127.0.0.1:" +
            in_quotes(share) + " " + in_quotes(point))) {
      unavailable_ = "cannot mount the share with sshfs";
      return;
    }
    mount_points_.push_back(point);
    folders_.push_back(point + "/node");
  }
}

// smbnetfs takes no credentials from its configuration: the user and password are named in the
// path under the mount.
void SharedMedium::make_samba_share(int mounts) {
  if (!have("smbnetfs") || !have("smbd") || !have("smbpasswd")) {
    unavailable_ = "needs smbd and smbnetfs (Debian packages samba, smbnetfs)";
    return;
  }
  const std::string share = scratch_ + "/share";
  const std::string state = scratch_ + "/state";
  fs::create_directories(share + "/node");
  fs::create_directories(state);
  served_ = share + "/node";
  const int port = free_port();
  const std::string config = scratch_ + "/smb.conf";
  write_text(config, "[global]\n  smb ports = " + std::to_string(port) +
                         "\n  interfaces = lo\n  bind interfaces only = yes\n"
                         "  server role = standalone server\n  map to guest = never\n"
                         "  load printers = no\n  disable spoolss = yes\n"
                         "  private dir = " +
                         state + "\n  lock directory = " + state + "\n  state directory = " +
                         state + "\n  cache directory = " + state + "\n  pid directory = " + state +
                         "\n  ncalrpc dir = " + state + "/ncalrpc\n  log file = " + state +
                         "/log.%m\n  passdb backend = tdbsam:" + state +
                         "/passdb.tdb\n[share]\n  path = " + share + "\n  read only = no\n");
  const std::string password = random_word();
  if (!run("printf '%s\\n%s\\n' " + password + " " + password + " | smbpasswd -c " +
           in_quotes(config) + " -s -a root")) {
    unavailable_ = "cannot add the share's user";
    return;
  }
  server_ = std::make_unique<Server>(
      std::vector<std::string>{"smbd", "-F", "--no-process-group", "-s", config}, log_);
  if (!within(10, [&] { return listening(port); })) {
    unavailable_ = "smbd did not start";
    return;
  }
  for (int mount = 0; mount < mounts; ++mount) {
    const std::string home = scratch_ + "/home" + std::to_string(mount);
    const std::string point = scratch_ + "/mount" + std::to_string(mount);
    fs::create_directories(home + "/.smb");
    fs::create_directory(point);
    write_text(home + "/.smb/smb.conf", "[global]\n  client min protocol = SMB2\n");
    write_text(home + "/.smb/smbnetfs.conf", "");
    if (!run("HOME=" + in_quotes(home) + " smbnetfs -o " + smbnetfs_options() + " " +
             in_quotes(point))) {
      unavailable_ = "cannot mount the share with smbnetfs";
      return;
    }
    mount_points_.push_back(point);
    std::string folder = point;
    folder += "/root:" + password;
    folder += "@127.0.0.1:" + std::to_string(port);
    folder += "/share/node";
    if (!within(10, [&] { return fs::is_directory(folder); })) {
      unavailable_ = "the share does not show through smbnetfs";
      return;
    }
    folders_.push_back(folder);
  }
}

}  // namespace cid::testing
