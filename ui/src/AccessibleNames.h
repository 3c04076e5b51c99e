// What a screen reader says for each control of the main window: a name that
// tells the control apart from every other ("CH1 温度", "读取 CH1 偏移",
// "设置 站地址") where the captions repeat ("读取", "设置") or are absent
// (fields and lists). Controls added to the window get their row here.
#pragma once

#include <QString>
#include <string_view>
#include <vector>

namespace tk52 {

struct AccessibleNameDef {
    const char* control;  // the control's name in the layout
    const char* name;     // what it is, in the interface's source language
};

// Every row, in layout order.
const std::vector<AccessibleNameDef>& MainWindowAccessibleNames();

// The accessible name of `control` in the interface's language; empty for a
// control without a row.
QString AccessibleNameOf(std::string_view control);

}  // namespace tk52
