/*
 * Runs launch_installer on files written to a temporary folder, and program_kind on edited copies
 * of the test program's own ELF header. The stub installer leaves a ".argv" record named after its
 * own file, so the tests learn from the disk whether a program ran and with which arguments, since
 * launch_installer returns without waiting. Refusal cases pair a file with an offer that either
 * differs from it or matches it, which decides whether the proof or a later check is what stops
 * the launch.
 */
#include "update/installer_launch.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "base/sha256.h"
#include "support/files/temp_folder.h"
#include "update/update_texts.h"

namespace vantorel::update {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::read_file;
using test_support::TempFolder;
using test_support::write_file;

// launch_installer reads only the digest and the size of the offer; the version fields are filler.
UpdateOffer offer_for(const std::string& bytes) {
  return UpdateOffer{19, "0.1.19", "", sha256_hex(bytes), bytes.size(), ""};
}

// Waits (bounded) for the stub installer's record of its arguments.
std::optional<std::string> recorded_arguments(const fs::path& installer) {
  // The stub builds this name from /proc/self/exe, which resolves to the installer's real path
  // even though it is started through a descriptor path.
  const fs::path record = installer.string() + ".argv";
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  // The stub renames the finished list into place, so a record that exists is complete.
  while (!fs::exists(record)) {
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(5ms);
  }
  return read_file(record);
}

class InstallerLaunch : public ::testing::Test {
 protected:
  // Declared first because `installer` is built from it.
  TempFolder dir{"vantorel-launch"};
  std::string stub = read_file(VANTOREL_STUB_INSTALLER);
  fs::path installer = dir / "Vantorel-Setup-19.exe";
};

TEST_F(InstallerLaunch, StartsTheProvedInstallerWithItsArgumentsInOrder) {
  ASSERT_FALSE(stub.empty());
  write_file(installer, stub);
  // Written without execute permission, as a file copied by hand would be.
  fs::permissions(installer, fs::perms::owner_read | fs::perms::owner_write);
  // Success only means that the process was started; the missing execute permission has been added
  // by then.
  ASSERT_TRUE(launch_installer(installer, offer_for(stub)));
  auto arguments = recorded_arguments(installer);
  ASSERT_TRUE(arguments.has_value()) << "the installer did not run within 20 s";
  EXPECT_EQ(*arguments,
            "/VERYSILENT\n/SUPPRESSMSGBOXES\n/NORESTART\n/CLOSEAPPLICATIONS\n/RELAUNCH=1\n");
}

TEST_F(InstallerLaunch, RefusesWhatIsNotTheProvedNativeProgram) {
  ASSERT_FALSE(stub.empty());
  std::string changed = stub;
  // One flipped bit in the middle keeps the length, so the size comparison passes and the digest
  // has to catch it.
  changed[changed.size() / 2] ^= 0x20;
  const std::string windows = "MZ\x90" + std::string(200, '\0');
  const std::string script = "#!/bin/sh\ntouch \"$0.argv\"\n";
  struct Case {
    const char* name;
    std::string file;
    UpdateOffer offer;
    // Whether the installer's path is a symbolic link to the file.
    bool link = false;
    std::string cause;  // after "无法启动安装程序: "; empty: only the prefix is checked
  };
  const Case cases[] = {
      {"changed after its proof", changed, offer_for(stub), false,
       std::string(texts::kVerifyFailed)},
      {"one byte longer", stub + "x", offer_for(stub), false, std::string(texts::kVerifyFailed)},
      {"a Windows program", windows, offer_for(windows), false,
       std::string(texts::kWindowsInstaller)},
      {"a script", script, offer_for(script), false, std::string(texts::kNotNativeProgram)},
      {"a link to the installer", stub, offer_for(stub), true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes a link itself, not its target; create_symlink would fail on a name still in use.
    fs::remove(installer);
    fs::remove(installer.string() + ".argv");
    if (c.link) {
      // The target is executable and matches the offer, which leaves the link as the only reason
      // to refuse.
      write_file(dir / "real.exe", c.file);
      fs::permissions(dir / "real.exe", fs::perms::owner_all);
      fs::create_symlink(dir / "real.exe", installer);
    } else {
      write_file(installer, c.file);
      fs::permissions(installer, fs::perms::owner_all);
    }
    Result<void> started = launch_installer(installer, c.offer);
    ASSERT_FALSE(started.has_value());
    const std::string text = started.error().full_text();
    EXPECT_TRUE(text.starts_with("无法启动安装程序: ")) << text;
    if (!c.cause.empty()) {
      EXPECT_EQ(text, "无法启动安装程序: " + c.cause);
    }
  }
  // Nothing above ran: give a started program time it would need to leave its record.
  std::this_thread::sleep_for(100ms);
  EXPECT_FALSE(fs::exists(installer.string() + ".argv"));
  // A program started through the link would name its record after the resolved target.
  EXPECT_FALSE(fs::exists(dir / "real.exe.argv"));
}

TEST(ProgramKind, ByTheFirstBytes) {
  const std::string own = read_file("/proc/self/exe").substr(0, 64);
  std::string other_machine = own;
  // XOR with a non-zero value changes the byte whatever machine this is.
  other_machine[18] = static_cast<char>(other_machine[18] ^ 0x7f);
  std::string relocatable = own;
  relocatable[16] = 1;  // ET_REL
  std::string other_class = own;
  // The ELF class is 1 for 32-bit and 2 for 64-bit, so 3 - 2 = 1 and 3 - 1 = 2 swap them.
  other_class[4] = static_cast<char>(3 - other_class[4]);
  struct Case {
    const char* name;
    std::string head;
    ProgramKind want;
  };
  // The "MZ" literal ends at its zero byte and gives a head of 3 bytes: still Windows, because
  // that prefix is tested before the 20-byte minimum that turns the 10-byte head away.
  const Case cases[] = {
      {"this system's program", own, ProgramKind::native},
      {"another machine", other_machine, ProgramKind::other},
      {"an object file", relocatable, ProgramKind::other},
      {"another word size", other_class, ProgramKind::other},
      {"a Windows program", "MZ\x90\x00", ProgramKind::windows},
      {"a script", "#!/bin/sh\n", ProgramKind::other},
      {"too short", own.substr(0, 10), ProgramKind::other},
      {"empty", "", ProgramKind::other},
  };
  for (const Case& c : cases) EXPECT_EQ(program_kind(c.head), c.want) << c.name;
}

}  // namespace
}  // namespace vantorel::update
