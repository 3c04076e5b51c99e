#include "tk52/protocol/Replies.h"

#include <limits>

#include "tk52/loop/Translate.h"

namespace tk52 {

bool IsValidFrame(const ByteArray& r) {
    // The CRC test counts in 16 bits; a longer run of bytes is no frame of the module.
    if (r.size() > static_cast<std::size_t>(std::numeric_limits<std::int16_t>::max())) return false;
    return CheckCRC(r, static_cast<std::int16_t>(r.size()));
}

std::string ExceptionText(std::uint8_t code) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text = QT_TRANSLATE_NOOP("CoreText", "模块返回异常 ");
    text += kHex[code >> 4];
    text += kHex[code & 0x0F];
    switch (code) {
        case 0x01:
            return text + QT_TRANSLATE_NOOP("CoreText", ": 功能码非法");
        case 0x02:
            return text + QT_TRANSLATE_NOOP("CoreText", ": 寄存器地址非法");
        case 0x03:
            return text + QT_TRANSLATE_NOOP("CoreText", ": 数据值非法");
        case 0x04:
            return text + QT_TRANSLATE_NOOP("CoreText", ": 设备故障");
        default:
            return text;
    }
}

}  // namespace tk52
