#pragma once

// The controller's own user texts and diagnostic lines.

namespace vantorel::console::texts {

inline constexpr const char* kWindowTitle = "Vantorel";
inline constexpr const char* kOpenWindowFailed = "无法打开记牌器窗口：";
inline constexpr const char* kStartingRound = "正在建局";
inline constexpr const char* kEndingRound = "正在结束记牌";
// The end message of a round that ended without an error.
inline constexpr const char* kRoundStopped = "记牌已停止";
inline constexpr const char* kRenewedLine = "realtime 已续期";
inline constexpr const char* kDemoStatus = "已连接记牌服务";
inline constexpr const char* kPanelOpenFailed = "无法打开记牌面板";
inline constexpr const char* kListWindowsFailed = "读取窗口失败，";
inline constexpr const char* kTableReady = "牌桌已就绪";
inline constexpr const char* kOpenPicturePrompt = "打开牌局图片";
inline constexpr const char* kDemoGame = "斗地主";
inline constexpr const char* kTrayIdle = "Vantorel";
inline constexpr const char* kTrayTracking = "Vantorel · 记牌中 · ";
inline constexpr const char* kAccountFetchFailed = "无法读取账号信息：";

}  // namespace vantorel::console::texts
