// What the node lock of every system keeps alike, held by one test that each system's build runs
// against its own lock on a scratch folder: a stale turn is claimed by writing over the claim file
// in its lock folder and nothing else, and what is no lock folder is never claimed.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "platform/node_turn.h"
#include "testing/scratch_folder.h"

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/windows/node_lock.h"
#else
#include <unistd.h>

#include "platform/posix/node_lock.h"
#endif

namespace cid {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;

#ifdef _WIN32
using SystemNodeLock = WindowsNodeLock;
bool name_lock(SystemNodeLock& lock, std::string_view name) { return lock.name(name); }
bool make_second_name(const char* existing, const char* name) {
  return ::CreateHardLinkA(name, existing, nullptr) != 0;
}
#else
using SystemNodeLock = PosixNodeLock;
bool name_lock(SystemNodeLock& lock, std::string_view name) { return lock.name(-1, name); }
bool make_second_name(const char* existing, const char* name) {
  return ::link(existing, name) == 0;
}
#endif

class NodeLockContract : public ::testing::Test {
 protected:
  ScratchFolder folder;
};

// A stale turn is claimed by writing over the claim file in its lock folder, which is empty or
// holds another run's claim. The folder's owner may put any file there, such as a log of root's
// from the folder: one of another length is never written over.
TEST_F(NodeLockContract, AClaimWritesOverNoFileButAClaimFile) {
  const struct {
    const char* what;
    std::string content;
    bool claimed;
  } cases[] = {
      {"an empty claim file", "", true},
      {"another run's claim", std::string(TurnClaim::length, '0'), true},
      {"a log", "{\"node_suffix\": \"1\", \"caller_line\": \"RUN _NMBR_= 5551234\"}\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SystemNodeLock lock;
    ASSERT_TRUE(name_lock(lock, "DIZUR1.LCK"));
    ASSERT_EQ(lock.make(), NodeLock::Made::made);
    folder.write("DIZUR1.LCK/CLAIM", c.content);
    LockLook look;
    ASSERT_EQ(lock.look(look), NodeLock::Seen::present);
    const TurnClaim claim = lock.new_claim();
    EXPECT_EQ(lock.write_claim(look, claim), c.claimed);
    EXPECT_EQ(folder.read("DIZUR1.LCK/CLAIM"), c.claimed ? std::string(claim.view()) : c.content);
    EXPECT_EQ(lock.holds_claim(&claim), c.claimed);
    fs::remove_all("DIZUR1.LCK");
  }
}

// A file under the lock's name, or a second name of another file, is no lock a run made: it is
// told apart at the first look and never written, so that a waiting run refuses at once.
TEST_F(NodeLockContract, WhatIsNoLockFolderIsNeverClaimed) {
  const struct {
    const char* what;
    std::function<void()> plant;
  } cases[] = {
      {"a file", [&] { folder.write("DIZUR1.LCK", ""); }},
      {"a second name of another file",
       [] { ASSERT_TRUE(make_second_name("TARGET", "DIZUR1.LCK")); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    folder.write("TARGET", "kept");
    c.plant();
    SystemNodeLock lock;
    ASSERT_TRUE(name_lock(lock, "DIZUR1.LCK"));
    EXPECT_EQ(lock.make(), NodeLock::Made::taken);
    LockLook look;
    EXPECT_EQ(lock.look(look), NodeLock::Seen::not_a_lock);
    EXPECT_FALSE(lock.write_claim(look, lock.new_claim()));
    EXPECT_EQ(folder.read("TARGET"), "kept");
    fs::remove("DIZUR1.LCK");
    fs::remove("TARGET");
  }
}

}  // namespace
}  // namespace cid
