// A console host without a window: the display fields as a DisplayRecord, the
// port panel's lists and the enabled flags of every control, and the monitor
// lines. The lists start as the window's do (the rates "300" ... "115200",
// stop bits "1" "2", parity "None" "Odd" "Even", no ports), every control
// enabled. A control name that the window does not have is an error. What the
// core says is kept as it was said and as the Chinese console shows it.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tk52/core/ConsoleCore.h"
#include "tk52/protocol/DisplayFields.h"
#include "tk52/test/Box.h"

namespace tk52::test {

class HostRecord : public ConsoleHost {
  public:
    HostRecord();

    std::string Text(Field f) const override { return fields.Text(f); }
    void SetText(Field f, const std::string& text) override { fields.SetText(f, text); }
    int ListIndex(Field f) const override { return fields.ListIndex(f); }
    void SetListIndex(Field f, int index) override { fields.SetListIndex(f, index); }

    void Monitor(const Message& m) override;
    void Show(const Message& m) override;
    // Each monitor line as the console shows it; a rig may stamp them.
    virtual void AddMonitorLine(const std::string& line) { lines.push_back(line); }
    void SetPortEntries(const std::vector<PortEntry>& entries) override;
    int PanelCount(PanelList l) const override;
    std::string PanelText(PanelList l, int i) const override;
    int PanelIndex(PanelList l) const override { return index_.at(l); }
    void SetPanelIndex(PanelList l, int i) override;
    // Throws std::out_of_range for a name the window has no control of.
    void SetEnabled(std::string_view control, bool on) override;

    bool Enabled(std::string_view control) const;
    // The selected entry's text; "" for none.
    std::string Selected(PanelList l) const { return PanelText(l, PanelIndex(l)); }

    DisplayRecord fields;
    std::vector<std::string> lines;
    std::vector<Message> said;  // the monitor lines as messages
    std::vector<Box> boxes;
    // Runs while a box is "open", before it is dismissed.
    std::function<void(const Box&)> onBox;
    std::vector<PortEntry> ports;

  private:
    std::map<PanelList, int> index_;
    std::map<std::string, bool, std::less<>> enabled_;
};

}  // namespace tk52::test
