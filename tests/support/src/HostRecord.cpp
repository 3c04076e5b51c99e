#include "tk52/test/HostRecord.h"

#include <stdexcept>

#include "tk52/protocol/CommandTable.h"
#include "tk52/protocol/Registers.h"

namespace tk52::test {
namespace {

const std::vector<std::string>& items(PanelList l) {
    static const std::vector<std::string> rates(kDeviceBaudList.begin(), kDeviceBaudList.end());
    static const std::vector<std::string> stopBits(kPortStopBitsList.begin(),
                                                   kPortStopBitsList.end());
    static const std::vector<std::string> parity(kPortParityList.begin(), kPortParityList.end());
    static const std::vector<std::string> none;
    switch (l) {
        case PanelList::Combt:
            return rates;
        case PanelList::StopBit:
            return stopBits;
        case PanelList::Parity:
            return parity;
        case PanelList::ComboPort:
            break;
    }
    return none;
}

}  // namespace

void HostRecord::Monitor(const Message& m) {
    said.push_back(m);
    AddMonitorLine(ChineseText(m));
}

void HostRecord::Show(const Message& m) {
    boxes.push_back(BoxOf(m));
    if (auto hook = onBox) hook(boxes.back());
}

HostRecord::HostRecord() {
    for (PanelList l :
         {PanelList::ComboPort, PanelList::Combt, PanelList::StopBit, PanelList::Parity})
        index_[l] = -1;
    for (const char* name : {"ComboPort", "Combt", "StopBit", "Parity", "cmdOpenPort",
                             "cmdClosePort", "Command1", "Command23", "cmdStartStop"})
        enabled_[name] = true;
    for (const CommandRow& row : CommandTable()) enabled_[std::string(row.button)] = true;
}

void HostRecord::SetPortEntries(const std::vector<PortEntry>& entries) {
    ports = entries;
    index_[PanelList::ComboPort] = -1;
}

int HostRecord::PanelCount(PanelList l) const {
    return l == PanelList::ComboPort ? static_cast<int>(ports.size())
                                     : static_cast<int>(items(l).size());
}

std::string HostRecord::PanelText(PanelList l, int i) const {
    if (i < 0 || i >= PanelCount(l)) return {};
    const auto at = static_cast<std::size_t>(i);
    return l == PanelList::ComboPort ? ports[at].text : items(l)[at];
}

void HostRecord::SetPanelIndex(PanelList l, int i) {
    index_[l] = i >= 0 && i < PanelCount(l) ? i : -1;
}

void HostRecord::SetEnabled(std::string_view control, bool on) {
    const auto it = enabled_.find(control);
    if (it == enabled_.end())
        throw std::out_of_range("the window has no control named " + std::string(control));
    it->second = on;
}

bool HostRecord::Enabled(std::string_view control) const {
    const auto it = enabled_.find(control);
    if (it == enabled_.end())
        throw std::out_of_range("the window has no control named " + std::string(control));
    return it->second;
}

}  // namespace tk52::test
