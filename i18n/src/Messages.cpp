/*
 * Turns a message, its arguments and its cause into one displayed text. Text drives the work:
 * SourceOf picks the Chinese pattern by kind and arguments, Translated swaps it for the English
 * one where there is one, and Fill puts in the arguments that ArgText has worded. A cause goes
 * through the same path by recursion and is added at the end. The Chinese pattern is also the
 * lookup key, so changing a character of it loses its translation until the catalogue is changed
 * too.
 */
#include "tk52/i18n/Messages.h"

#include <QTranslator>

#include "tk52/i18n/English.h"
#include "tk52/loop/Translate.h"
#include "tk52/protocol/Codec.h"
#include "tk52/protocol/FieldTable.h"

namespace tk52::i18n {
namespace {

// Has to equal the "Message" written out in the QT_TRANSLATE_NOOP calls: the macro only marks a
// literal for extraction and returns it unchanged, while the lookup at run time uses this name.
constexpr const char* kContext = "Message";
using K = MessageKind;

// The Chinese text of a message, the catalogue's source: %1, %2, ... are its
// arguments in order.
const char* SourceOf(const Message& m) {
    switch (m.kind) {
        case K::FrameSent:
            return QT_TRANSLATE_NOOP("Message", "发送: \r\n%1");
        case K::FrameReceived:
            return QT_TRANSLATE_NOOP("Message", "接收: \r\n%1");
        case K::NoAnswer:
            return QT_TRANSLATE_NOOP("Message", "无应答 (超时)");
        case K::Exception:
            // Code 2 has a name and takes the pattern with %2; code 7 has none and takes the one
            // without, so no empty place is shown. Text supplies the name as the second argument.
            return ExceptionName(static_cast<std::uint8_t>(m.Number(0)), Language::Chinese).isEmpty()
                       ? QT_TRANSLATE_NOOP("Message", "模块返回异常 %1")
                       : QT_TRANSLATE_NOOP("Message", "模块返回异常 %1: %2");
        case K::Mismatch:
            return QT_TRANSLATE_NOOP("Message", "应答与请求不符, 未显示");
        case K::OtherStation:
            return QT_TRANSLATE_NOOP("Message", "应答来自站 %1, 不是所问的站, 未显示");
        case K::BadCrc:
            return QT_TRANSLATE_NOOP("Message", "校验错误, 已丢弃");
        case K::StrayDropped:
            return QT_TRANSLATE_NOOP("Message", "发送前收到的多余数据, 已丢弃");
        case K::SendFailed:
            // Ends in a colon and a space because Text puts the cause directly behind it.
            return QT_TRANSLATE_NOOP("Message", "发送失败: ");
        case K::ResetOk:
            return QT_TRANSLATE_NOOP("Message", "复位成功");
        case K::PortNotOpen:
            return QT_TRANSLATE_NOOP("Message", "串口未打开!");
        case K::SelectFirst:
            return QT_TRANSLATE_NOOP("Message", "请先选择\r\n");
        case K::InvalidValue:
            // With arguments, the first is the field, which ArgText turns into its name, and the
            // next two are the limits of its range.
            return m.args.empty()
                       ? QT_TRANSLATE_NOOP("Message", "请先输入正确的数据值\r\n")
                       : QT_TRANSLATE_NOOP("Message", "请先输入正确的数据值\r\n%1: %2 到 %3\r\n");
        case K::InvalidStation:
            return QT_TRANSLATE_NOOP("Message", "地址须为 %1 到 %2 的整数\r\n");
        case K::SettingsNotSaved:
            return QT_TRANSLATE_NOOP("Message", "设置无法保存: 下次启动时不会记住所选的串口和波特率");
        case K::NoPort:
            return QT_TRANSLATE_NOOP("Message", "未发现串口!");
        case K::OpenFailed:
            // The second argument only adds the part in brackets, so without it the shorter
            // pattern is used.
            return m.Text(1).empty() ? QT_TRANSLATE_NOOP("Message", "打开串口 %1 失败")
                                     : QT_TRANSLATE_NOOP("Message", "打开串口 %1 (%2) 失败");
        case K::DeviceMissing:
            return QT_TRANSLATE_NOOP("Message", "设备不存在");
        case K::PortInUse:
            return QT_TRANSLATE_NOOP("Message", "串口已被其他程序占用");
        case K::AccessDenied:
            // The argument is the group to join. It stands twice in the second pattern, and Fill
            // replaces both places.
            return m.Text(0).empty()
                       ? QT_TRANSLATE_NOOP(
                             "Message",
                             "没有访问该设备的权限\r\n请让系统管理员为当前用户开放该设备的读写权限")
                       : QT_TRANSLATE_NOOP("Message",
                                           "没有访问该设备的权限\r\n请把当前用户加入 %1 组 (sudo "
                                           "usermod -aG %1 $USER), 然后重新登录");
        case K::OpenError:
            return QT_TRANSLATE_NOOP("Message", "打开失败 (错误码 %1)");
        case K::NotASerialPort:
            switch (static_cast<NotSerial>(m.Number(0))) {
                case NotSerial::Directory:
                    return QT_TRANSLATE_NOOP("Message", "这是一个目录, 不是串口");
                case NotSerial::File:
                    return QT_TRANSLATE_NOOP("Message", "这是一个文件, 不是串口");
                case NotSerial::Pipe:
                    return QT_TRANSLATE_NOOP("Message", "这是一个管道, 不是串口");
                case NotSerial::Socket:
                    return QT_TRANSLATE_NOOP("Message", "这是一个套接字, 不是串口");
                default:
                    return QT_TRANSLATE_NOOP("Message", "这是其他类型的设备, 不是串口");
            }
        case K::RateRefusedByPort:
            return QT_TRANSLATE_NOOP("Message", "串口不支持 %1 波特率");
        case K::LineSettingsRefused:
            return QT_TRANSLATE_NOOP("Message", "串口不接受所选的线路设置 (错误码 %1)");
        case K::RateUnsupported:
            return QT_TRANSLATE_NOOP("Message", "本软件不支持%1波特率");
        case K::WriteTimeout:
            return QT_TRANSLATE_NOOP("Message", "写超时, 只发出 %1/%2 字节");
        case K::PortGone:
            return QT_TRANSLATE_NOOP("Message", "串口已断开或已关闭");
        case K::WriteRefused:
            return QT_TRANSLATE_NOOP("Message", "系统拒绝写入");
        case K::WriteError:
            return QT_TRANSLATE_NOOP("Message", "写入失败 (错误码 %1)");
        case K::ServerUnresolved:
            return QT_TRANSLATE_NOOP("Message", "网络串口服务器的主机名无法解析");
        case K::ServerRefused:
            return QT_TRANSLATE_NOOP("Message", "网络串口服务器拒绝连接");
        case K::ServerSilent:
            return QT_TRANSLATE_NOOP("Message", "网络串口服务器在连接时限内没有应答");
        case K::ServerRefusedSettings:
            return QT_TRANSLATE_NOOP("Message", "网络串口服务器拒绝了所选的线路设置");
        case K::ServerSilentOnSettings:
            return QT_TRANSLATE_NOOP("Message", "网络串口服务器在连接时限内没有确认线路设置");
        case K::ServerDropped:
            return QT_TRANSLATE_NOOP("Message", "与网络串口服务器的连接已断开");
        case K::SearchAttempt:
            return QT_TRANSLATE_NOOP("Message", "开始检测: COM-%1, 波特率 = %2");
        case K::SearchResult:
            // The third argument chooses between the two outcomes and is not itself shown, as
            // neither pattern has a %3.
            return m.Number(2) != 0 ? QT_TRANSLATE_NOOP("Message", "完成检测: COM-%1, 波特率 = %2, 通讯正常")
                                    : QT_TRANSLATE_NOOP("Message", "完成检测: COM-%1, 波特率 = %2, 通讯超时");
        case K::SearchHeard:
            return QT_TRANSLATE_NOOP("Message", "收到: \r\n    %1");
        case K::SearchDone:
            return QT_TRANSLATE_NOOP("Message", "检测完成!");
    }
    // The outer switch has no default, so a compiler that checks enum switches can point out a new
    // kind without a text.
    return "";
}

// The module's exceptions, by code.
constexpr const char* kExceptionNames[] = {
    QT_TRANSLATE_NOOP("Message", "功能码非法"),    // 01
    QT_TRANSLATE_NOOP("Message", "寄存器地址非法"),  // 02
    QT_TRANSLATE_NOOP("Message", "数据值非法"),    // 03
    QT_TRANSLATE_NOOP("Message", "设备故障"),      // 04
    QT_TRANSLATE_NOOP("Message", "确认, 处理中"),  // 05
    QT_TRANSLATE_NOOP("Message", "设备忙"),        // 06
};

// Falls back to the Chinese source both when the catalogue did not load and when it lacks this
// entry, so a missing translation still shows something. Field names are looked up under another
// context than the messages, hence the parameter.
QString Translated(const char* source, Language language, const char* context = kContext) {
    if (language == Language::English) {
        if (const QTranslator* english = EnglishCatalogue()) {
            const QString en = english->translate(context, source);
            if (!en.isEmpty()) return en;
        }
    }
    return QString::fromUtf8(source);
}

// Words one argument according to the type it holds: number, string or bytes, the last as hex. The
// index i must be below the number of arguments; it also matters for the meaning, since only
// argument 0 of InvalidValue is a field.
QString ArgText(const Message& m, std::size_t i, Language language) {
    const MessageArg& a = m.args[i];
    if (const auto* n = std::get_if<std::int64_t>(&a)) {
        // An exception code is given as the two hex digits of the frame.
        if (m.kind == K::Exception)
            return QStringLiteral("%1").arg(*n & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
        // A field by its name, as the window's control is named for people.
        if (m.kind == K::InvalidValue && i == 0) {
            // A number without a row in the field table drops through and is shown in decimal.
            const FieldRow* row = RowOf(static_cast<Field>(*n));
            if (row) return Translated(row->accessible, language, "AccessibleName");
        }
        return QString::number(*n);
    }
    if (const auto* s = std::get_if<std::string>(&a)) return QString::fromStdString(*s);
    return QString::fromStdString(GetHEXString(std::get<ByteArray>(a)));
}

// `text` with each %n replaced by argument n, in one pass, so that an
// argument's own text is never read as a place.
QString Fill(const QString& text, const QStringList& args) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('%') && i + 1 < text.size() && text[i + 1].isDigit()) {
            // A place is a single digit, so "%12" is read as %1 followed by a 2, and a pattern can
            // address nine arguments at most.
            const int n = text[i + 1].digitValue();
            // With two arguments, "%2" is replaced, while "%3" and "%0" stay in the text as they
            // are.
            if (n >= 1 && n <= args.size()) {
                out += args[n - 1];
                // Steps onto the digit; the loop's own increment then steps past it.
                ++i;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

}  // namespace

QString ExceptionName(std::uint8_t code, Language language) {
    // The table starts at code 1, so code 6 reads index 5, and 0 or 7 gives an empty string.
    // SourceOf relies on that to choose its pattern.
    if (code < 1 || code > std::size(kExceptionNames)) return {};
    return Translated(kExceptionNames[code - 1], language);
}

QString Text(const Message& message, Language language) {
    QStringList args;
    for (std::size_t i = 0; i < message.args.size(); ++i) args << ArgText(message, i, language);
    if (message.kind == K::Exception)
        args << ExceptionName(static_cast<std::uint8_t>(message.Number(0)), language);
    // An exception that carries just its code has two arguments by now, the hex code and the name:
    // code 2 fills %1 with "02" and %2 with the name in the same language.
    QString text = Fill(Translated(SourceOf(message), language), args);
    // The cause may have a cause of its own; the recursion ends at the first message without one.
    // An OpenFailed caused by DeviceMissing gives two lines, the failed open and then "设备不存在".
    if (const Message* cause = message.Cause()) {
        const QString why = Text(*cause, language);
        // A failed write's reason goes on after its colon, an open's on a line of its own.
        text += message.kind == K::SendFailed ? why : QStringLiteral("\r\n") + why;
    }
    return text;
}

BoxLook LookOf(MessageKind kind) {
    switch (kind) {
        case K::NoPort:
        case K::OpenFailed:
        case K::SettingsNotSaved:
            // The values are in the order of BoxLook's fields, warning title first and then icon;
            // PortNotOpen below gets the icon under the program's own title.
            return {true, true};
        case K::PortNotOpen:
            return {false, true};
        default:
            return {false, false};
    }
}

QString WarningTitle(Language language) {
    return Translated(QT_TRANSLATE_NOOP("Message", "警告"), language);
}

}  // namespace tk52::i18n
