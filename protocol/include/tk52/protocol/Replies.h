// What to tell the operator of a reply that was not shown, and whether bytes
// make a frame at all.
//
// Pure functions: no port, no window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tk52/loop/Translate.h"
#include "tk52/protocol/Codec.h"

namespace tk52 {

// Monitor lines that say what became of a transaction.
inline constexpr std::string_view kMonitorMismatch =
    QT_TRANSLATE_NOOP("CoreText", "应答与请求不符, 未显示");
inline constexpr std::string_view kMonitorBadCrc =
    QT_TRANSLATE_NOOP("CoreText", "校验错误, 已丢弃");
// Bytes that came before a request, taken out so that they cannot spoil its reply.
inline constexpr std::string_view kMonitorStrayDropped =
    QT_TRANSLATE_NOOP("CoreText", "发送前收到的多余数据, 已丢弃");
inline constexpr std::string_view kMonitorNoReply = QT_TRANSLATE_NOOP("CoreText", "无应答 (超时)");
inline constexpr std::string_view kMonitorSendFailed = QT_TRANSLATE_NOOP("CoreText", "发送失败: ");

// True when the whole of `frame` passes the CRC test (three bytes at least).
bool IsValidFrame(const ByteArray& frame);

// The monitor line of an exception answer: "模块返回异常 03: 数据值非法";
// a code the module does not document is given by its number alone.
std::string ExceptionText(std::uint8_t code);

}  // namespace tk52
