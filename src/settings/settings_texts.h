/*
 * Holds the wording of the settings window as compile-time constants, apart from the code that
 * lays it out. Most entries are complete titles, labels or captions, while the last group and the
 * footer are fragments that the caller joins with numbers or a version. Being inline, each
 * constant is a single object however many source files include the header. Golden dumps and title
 * checks compare the drawn text, so a changed character here also changes what those tests expect.
 */
#pragma once

// Every fixed text the settings window shows, byte for byte.

namespace vantorel::settings::texts {

// ---- window
inline constexpr const char* kSettingsTitle = "设置";
// Drawn in the title bar while the preview shows; the window's own title stays kSettingsTitle on
// both pages.
inline constexpr const char* kPreviewTitle = "识别预览";

// ---- settings page: groups, rows, choices
inline constexpr const char* kSideGroup = "侧边吸附";
inline constexpr const char* kEdgeGroup = "上下吸附";
inline constexpr const char* kCornerGroup = "角落悬浮";
inline constexpr const char* kEdgeAndCornerGroup = "上下吸附与角落悬浮";
inline constexpr const char* kHotkeyGroup = "快捷键";
inline constexpr const char* kHotkeyCaption = "记牌时可用";

inline constexpr const char* kPanelWidth = "面板宽度";
inline constexpr const char* kSideNoRoom = "两侧都放不下时";
inline constexpr const char* kPanelHeight = "面板高度";
inline constexpr const char* kEdgeNoRoom = "上下都放不下时";
inline constexpr const char* kCornerSize = "大小";
inline constexpr const char* kCornerSizeCaption = "牌桌窗口较小时自动缩小";
inline constexpr const char* kLanesWidth = "出牌记录宽度";
inline constexpr const char* kLanesWidthCaption = "面板缩放前为出牌记录预留的宽度";
inline constexpr const char* kOpacity = "不透明度";
inline constexpr const char* kFadeOnHover = "鼠标移入时变淡";
inline constexpr const char* kRackOnly = "只看牌架";
inline constexpr const char* kHideFinished = "隐藏出完的牌";
inline constexpr const char* kHotkeyPanel = "显示或隐藏面板";
inline constexpr const char* kHotkeyReset = "重新记牌";
inline constexpr const char* kHotkeyRackOnly = "角落悬浮只看牌架";
inline constexpr const char* kOpenPreview = "识别预览";

// The two options of a no-room row: this one stands for a stored false, the next for true.
inline constexpr const char* kUseCorner = "改用角落悬浮";
inline constexpr const char* kCollapse = "收起为竖条";

// The footer: the product name, the platform and the version.
inline constexpr const char* kFooterProduct = "Vantorel";
// Neither footer piece contains a space, so whoever joins them has to add the separators.
inline constexpr const char* kFooterPlatform = "Windows";

// ---- recognition preview page
inline constexpr const char* kWaitingTitle = "正在获取画面…";
inline constexpr const char* kWaitingBody = "收到第一帧后即可查看预览";
inline constexpr const char* kClosedTitle = "牌桌画面已关闭";
inline constexpr const char* kChooseAgainBody = "请重新选择牌桌窗口，或打开图片";
inline constexpr const char* kFailedTitle = "无法获取画面";
inline constexpr const char* kNoFrameTitle = "未获取画面";
inline constexpr const char* kNoFrameBody = "在控制台选择牌桌窗口，或打开图片检查识别效果";
inline constexpr const char* kAwaitingRecognition = "已获取画面，等待识别";
inline constexpr const char* kCountsTitle = "当前画面牌张";
inline constexpr const char* kOpenImage = "打开图片…";

// Pieces of the composed lines.
inline constexpr const char* kRecognizedHead = "已识别 · 画面 ";
// The spaces belong to the pieces: the number 12 followed by this one reads "12 张" with nothing
// added in between.
inline constexpr const char* kCardsTail = " 张";
inline constexpr const char* kTimes = " × ";
inline constexpr const char* kRecognizedIn = " · 识别 ";
inline constexpr const char* kMilliseconds = " ms";
inline constexpr const char* kRecognizedLater = " · 开始记牌后识别";

}  // namespace vantorel::settings::texts
