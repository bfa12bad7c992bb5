#pragma once

// Every text the login view shows, in one place, byte for byte.

#include <string_view>

namespace vantorel::login::texts {

// Form.
inline constexpr std::string_view kFormTitle = "手机号登录";
inline constexpr std::string_view kPhonePrefix = "+86";
inline constexpr std::string_view kPhoneInvalid = "请输入 11 位手机号";
inline constexpr std::string_view kConsentMissing = "请先勾选用户协议和隐私政策";
inline constexpr std::string_view kCodeInvalid = "请输入 6 位短信验证码或后台配置的测试验证码";
inline constexpr std::string_view kBusy = "正在请求服务…";
inline constexpr std::string_view kConsentLead = "已阅读并同意";
inline constexpr std::string_view kTerms = "《用户协议》";
inline constexpr std::string_view kAnd = "和";
inline constexpr std::string_view kPrivacy = "《隐私政策》";
inline constexpr std::string_view kLogin = "登录";
inline constexpr std::string_view kCancel = "取消";

// Resend control and notices.
inline constexpr std::string_view kGetCode = "获取验证码";
inline constexpr std::string_view kResend = "重新获取";
inline constexpr std::string_view kSecondsToResend = " 秒后重发";  // after the number
inline constexpr std::string_view kCodeSent = "验证码已发送";
inline constexpr std::string_view kCodeSentWait = "验证码已发送，请稍后重试";
// A request whose task ended without a result (the runtime stopped it).
inline constexpr std::string_view kRequestInterrupted = "请求未能完成，请重试";

// Captcha.
inline constexpr std::string_view kCaptchaTitle = "安全验证";
inline constexpr std::string_view kCaptchaNext = "换一张";
inline constexpr std::string_view kCaptchaHint = "拖动滑块完成拼图";
inline constexpr std::string_view kCaptchaSize = "验证码尺寸异常";
inline constexpr std::string_view kCaptchaPictureText = "验证码图片数据无效";
inline constexpr std::string_view kCaptchaPictureFormat = "验证码图片格式无法识别";
inline constexpr std::string_view kCaptchaPictureTooLarge = "验证码图片过大";
inline constexpr std::string_view kCaptchaPictureDamaged = "验证码图片已损坏";

// Login reply.
inline constexpr std::string_view kMissingCredential = "登录响应缺少凭证";
inline constexpr std::string_view kNotRemembered =
    "已登录，但没能记住登录状态，下次打开需要重新登录";

}  // namespace vantorel::login::texts
