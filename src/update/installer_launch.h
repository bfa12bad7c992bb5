#pragma once

// Starting a downloaded installer. The file is proved against its offer again right before it is
// started, from the same open descriptor that is then executed, and it is started only when it
// is a program this system runs natively: a Windows installer is refused with a clear message
// instead of being handed to whatever the system might try (a compatibility layer, a shell).

#include <array>
#include <filesystem>
#include <string_view>

#include "base/error.h"
#include "update/update_offer.h"

namespace vantorel::update {

// The installer's command line after its path, in this order.
inline constexpr std::array<std::string_view, 5> kInstallerArguments = {
    "/VERYSILENT", "/SUPPRESSMSGBOXES", "/NORESTART", "/CLOSEAPPLICATIONS", "/RELAUNCH=1"};

// Starts the installer at `path` with `kInstallerArguments` through the platform's process
// launcher (an argument vector, no shell) and returns without waiting for it. Errors, each under
// "无法启动安装程序": the file cannot be opened, it is not the offer's installer any more
// ("安装包校验失败"), it is a Windows program ("Windows 安装程序无法在本系统上运行") or no
// program of this system ("安装包不是本系统可以运行的程序"), or the system refused to start it.
Result<void> launch_installer(const std::filesystem::path& path, const UpdateOffer& offer);

// What a file's first bytes say it is, for the launch decision.
enum class ProgramKind { native, windows, other };
ProgramKind program_kind(std::string_view head);

}  // namespace vantorel::update
