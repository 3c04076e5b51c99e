#include "AccessibleNames.h"

#include <QCoreApplication>

#include "tk52/loop/Translate.h"
#include "tk52/protocol/FieldTable.h"

namespace tk52 {
namespace {

// The command buttons say what they do and to what, and the fields and lists
// what they hold, by their rows of the command and field tables (below); the
// other controls are named here. The frames keep their captions, except the
// module's baud rate, stop bits and parity, whose captions are also the names
// of the port panel's lists.
const std::vector<AccessibleNameDef> kControls = {
    {"Label5", QT_TRANSLATE_NOOP("AccessibleName", "TK52 调试软件")},
    {"Frame1", QT_TRANSLATE_NOOP("AccessibleName", "通迅口")},
    {"Frame15", QT_TRANSLATE_NOOP("AccessibleName", "地址")},
    {"Frame4", QT_TRANSLATE_NOOP("AccessibleName", "传感器类型设置")},
    {"Frame3", QT_TRANSLATE_NOOP("AccessibleName", "实时温度(℃)")},
    {"Frame2", QT_TRANSLATE_NOOP("AccessibleName", "偏移值设置")},
    {"Frame5", QT_TRANSLATE_NOOP("AccessibleName", "站地址设置")},
    {"Frame7", QT_TRANSLATE_NOOP("AccessibleName", "模块波特率设置")},
    {"Frame24", QT_TRANSLATE_NOOP("AccessibleName", "模块停止位设置")},
    {"Frame23", QT_TRANSLATE_NOOP("AccessibleName", "模块校验设置")},
    {"Frame11", QT_TRANSLATE_NOOP("AccessibleName", "硬件ID")},
    {"Frame6", QT_TRANSLATE_NOOP("AccessibleName", "模块温度")},
    {"txtMonitor", QT_TRANSLATE_NOOP("AccessibleName", "通信监视")},
    {"Command23", QT_TRANSLATE_NOOP("AccessibleName", "清除通信监视")},

    // Port panel
    {"ComboPort", QT_TRANSLATE_NOOP("AccessibleName", "端口")},
    {"Combt", QT_TRANSLATE_NOOP("AccessibleName", "波特率")},
    {"StopBit", QT_TRANSLATE_NOOP("AccessibleName", "停止位")},
    {"Parity", QT_TRANSLATE_NOOP("AccessibleName", "校验")},
    {"cmdClosePort", QT_TRANSLATE_NOOP("AccessibleName", "关闭端口")},
    {"cmdOpenPort", QT_TRANSLATE_NOOP("AccessibleName", "打开端口")},
    {"Command1", QT_TRANSLATE_NOOP("AccessibleName", "自动查找")},

    // Station address of every request
    {"Slaveaddr", QT_TRANSLATE_NOOP("AccessibleName", "通信站地址")},

    // Continuous reading
    {"Frame25", QT_TRANSLATE_NOOP("AccessibleName", "连续读取")},
    {"ComboInterval", QT_TRANSLATE_NOOP("AccessibleName", "连续读取间隔")},
    {"cmdStartStop", QT_TRANSLATE_NOOP("AccessibleName", "开始或停止连续读取")},
    {"cmdTrend", QT_TRANSLATE_NOOP("AccessibleName", "打开温度曲线")},

    // The visible search button and its progress
    {"cmdSearch", QT_TRANSLATE_NOOP("AccessibleName", "查找模块")},
    {"searchProgress", QT_TRANSLATE_NOOP("AccessibleName", "查找进度")},

    // Commissioning
    {"cmdCalibrate", QT_TRANSLATE_NOOP("AccessibleName", "校准通道")},
    {"cmdSaveRecord", QT_TRANSLATE_NOOP("AccessibleName", "保存调试记录")},
};

}  // namespace

const std::vector<AccessibleNameDef>& MainWindowAccessibleNames() {
    static const std::vector<AccessibleNameDef> names = [] {
        std::vector<AccessibleNameDef> all = kControls;
        for (const CommandRow& row : CommandTable())
            all.push_back({row.button.data(), row.accessible});
        for (const FieldRow& row : FieldTable())
            all.push_back({FieldName(row.field).data(), row.accessible});
        return all;
    }();
    return names;
}

QString AccessibleNameOf(std::string_view control) {
    for (const auto& row : MainWindowAccessibleNames())
        if (control == row.control) return QCoreApplication::translate("AccessibleName", row.name);
    return {};
}

}  // namespace tk52
