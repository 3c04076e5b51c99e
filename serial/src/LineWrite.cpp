#include "tk52/serial/LineWrite.h"

#include <cmath>

#include "tk52/loop/Translate.h"

namespace tk52 {
namespace {

// What is restored should the library not report the port's own time-out.
constexpr std::int32_t kDefaultWriteTimeoutMs = 100;

}  // namespace

std::int32_t WriteFrame(SerialLibrary& lib, std::int32_t port, const ByteArray& bytes,
                        std::int32_t rate) {
    std::int32_t saved = kDefaultWriteTimeoutMs;
    lib.sio_GetWriteTimeouts(port, &saved);

    // Room for 256 bytes of two character times each.
    if (const std::int32_t reported = lib.sio_getbaud(port); reported > 0) rate = reported;
    double v = rate > 0 ? 1000.0 / rate : 1.0;
    if (v < 1.0) v = 1.0;
    lib.sio_SetWriteTimeouts(port, static_cast<std::int32_t>(std::lround(2.0 * 256.0 * v)));

    const auto len = static_cast<std::int32_t>(bytes.size());
    const std::int32_t written = lib.sio_write(port, bytes.data(), len);

    lib.sio_SetWriteTimeouts(port, saved);
    return written;
}

std::string WriteFailureText(std::int32_t result, std::int32_t len) {
    if (result >= 0)
        return QT_TRANSLATE_NOOP("CoreText", "写超时, 只发出 ") + std::to_string(result) + "/" +
               std::to_string(len) + QT_TRANSLATE_NOOP("CoreText", " 字节");
    switch (result) {
        case sio::kErrNoDevice:
            return QT_TRANSLATE_NOOP("CoreText", "串口已断开或已关闭");
        case sio::kErrRefused:
            return QT_TRANSLATE_NOOP("CoreText", "系统拒绝写入");
        case sio::kErrDropped:
            return QT_TRANSLATE_NOOP("CoreText", "与网络串口服务器的连接已断开");
        default:
            return std::string(QT_TRANSLATE_NOOP("CoreText", "写入失败")) +
                   QT_TRANSLATE_NOOP("CoreText", " (错误码 ") + std::to_string(result) + ")";
    }
}

}  // namespace tk52
