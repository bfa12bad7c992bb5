/*
 * Holds the updater's wording as inline constants, one object for the whole program however many
 * sources include it. Some are whole messages, others are fragments to be joined with a value.
 * They are views, so code that needs an owned string copies them first.
 */
#pragma once

// Every text of the updater that a user can see, in one place so that tests compare bytes.

#include <string_view>

namespace vantorel::update::texts {

// ---- release check
inline constexpr std::string_view kInvalidOffer = "更新信息无效";
// Ends in a full-width colon, so it reads as the start of a line.
inline constexpr std::string_view kCheckFailedLine = "检查更新失败：";

// ---- updates folder, download and launch
inline constexpr std::string_view kNoDataFolder = "找不到 Windows 用户数据目录";
inline constexpr std::string_view kBadDownloadUrl = "更新下载地址无效";
inline constexpr std::string_view kNoDownloadReply = "无法连接更新服务";
// Goes around a status number with the suffix below: 404 gives "更新下载失败（HTTP 404）". The full-width
// brackets must stay a pair.
inline constexpr std::string_view kDownloadStatusPrefix = "更新下载失败（HTTP ";
inline constexpr std::string_view kDownloadStatusSuffix = "）";
inline constexpr std::string_view kDownloadInterrupted = "更新下载中断";
inline constexpr std::string_view kSizeMismatch = "安装包大小不符";
inline constexpr std::string_view kVerifyFailed = "安装包校验失败";
inline constexpr std::string_view kCannotLaunch = "无法启动安装程序";
// The only text here wholly in English.
inline constexpr std::string_view kTooManyRedirects = "too many redirects";
inline constexpr std::string_view kDownloadCancelled = "更新下载已取消";
inline constexpr std::string_view kWindowsInstaller = "Windows 安装程序无法在本系统上运行";
inline constexpr std::string_view kNotNativeProgram = "安装包不是本系统可以运行的程序";

// ---- dialog
inline constexpr std::string_view kTitleMandatory = "需要更新";
inline constexpr std::string_view kTitleOptional = "发现新版本";
inline constexpr std::string_view kMandatoryNotice = "当前版本已停止使用，更新后才能继续记牌";
inline constexpr std::string_view kNotesTitle = "更新内容";
inline constexpr std::string_view kInstallNow = "立即更新";
inline constexpr std::string_view kInstallAfterRound = "结束记牌后更新";
inline constexpr std::string_view kLater = "稍后";
inline constexpr std::string_view kInstallCaption = "更新时记牌器会关闭，装好后自动重新打开";
inline constexpr std::string_view kRetry = "重试";
// The trailing space belongs to the text and separates it from what follows.
inline constexpr std::string_view kDownloadingPrefix = "正在下载 ";
inline constexpr std::string_view kEntryReadyPrefix = "更新到 ";
inline constexpr std::string_view kEntryFailed = "更新失败";

}  // namespace vantorel::update::texts
