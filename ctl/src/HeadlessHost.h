// The console core's host without a window: the display fields as a plain
// record, the port panel's lists as the window fills them, the monitor lines
// dropped, the message boxes kept, and the enabled state of the controls
// remembered.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tk52/core/ConsoleCore.h"
#include "tk52/loop/QtCoreEventLoop.h"
#include "tk52/protocol/Registers.h"

namespace tk52::ctl {

class HeadlessHost : public ConsoleHost {
  public:
    std::string Text(Field f) const override { return fields_.Text(f); }
    void SetText(Field f, const std::string& text) override { fields_.SetText(f, text); }
    int ListIndex(Field f) const override { return fields_.ListIndex(f); }
    void SetListIndex(Field f, int index) override { fields_.SetListIndex(f, index); }

    void Monitor(const Message&) override {}
    // Boxes are kept: the tool says in its own words what went wrong.
    void Show(const Message& m) override { shown.push_back(m); }
    std::vector<Message> shown;
    void SetPortEntries(const std::vector<PortEntry>& entries) override {
        ports_ = entries;
        index_[PanelList::ComboPort] = -1;
    }
    int PanelCount(PanelList list) const override { return static_cast<int>(Entries(list).size()); }
    std::string PanelText(PanelList list, int i) const override {
        const auto e = Entries(list);
        return i >= 0 && i < static_cast<int>(e.size()) ? e[static_cast<std::size_t>(i)] : "";
    }
    int PanelIndex(PanelList list) const override {
        const auto it = index_.find(list);
        return it == index_.end() ? -1 : it->second;
    }
    void SetPanelIndex(PanelList list, int i) override {
        index_[list] = i >= 0 && i < PanelCount(list) ? i : -1;
    }
    void SetEnabled(std::string_view control, bool on) override {
        enabled_[std::string(control)] = on;
    }

    bool Enabled(const std::string& control) const {
        const auto it = enabled_.find(control);
        return it == enabled_.end() || it->second;
    }
    // The device of the selected port, "" for none.
    std::string SelectedDevice() const {
        const int i = PanelIndex(PanelList::ComboPort);
        return i >= 0 ? ports_[static_cast<std::size_t>(i)].device : "";
    }

  private:
    std::vector<std::string> Entries(PanelList list) const {
        switch (list) {
            case PanelList::ComboPort: {
                std::vector<std::string> texts;
                for (const auto& p : ports_) texts.push_back(p.text);
                return texts;
            }
            case PanelList::Combt:
                return {kDeviceBaudList.begin(), kDeviceBaudList.end()};
            case PanelList::StopBit:
                return {"1", "2"};
            case PanelList::Parity:
                return {"None", "Odd", "Even"};
        }
        return {};
    }

    DisplayRecord fields_;
    std::vector<PortEntry> ports_;
    std::map<PanelList, int> index_;
    std::map<std::string, bool> enabled_;
};

using QuietLoop = QtCoreEventLoop;

}  // namespace tk52::ctl
