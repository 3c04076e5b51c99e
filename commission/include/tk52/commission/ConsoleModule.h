// The module as calibration and the record reach it through the console
// core: every request is one of the console's own commands, so the fields
// and the monitor show it as they show a click, and it waits its turn on the
// line like any other. One whose answer is lost or spoiled is sent again,
// twice at the most, before the module counts as not answering.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string_view>

#include "tk52/commission/Calibration.h"
#include "tk52/commission/Record.h"
#include "tk52/core/ConsoleCore.h"

namespace tk52::commission {

class ConsoleModule : public ModuleLink {
  public:
    // The core must outlive this.
    explicit ConsoleModule(ConsoleCore& core);
    ~ConsoleModule() override;
    ConsoleModule(const ConsoleModule&) = delete;
    ConsoleModule& operator=(const ConsoleModule&) = delete;

    void ReadTemperature(int channel, Done done) override;
    void ReadOffset(int channel, Done done) override;
    void WriteOffset(int channel, int tenths, Done done) override;

    // Reads everything a record holds; `done` gets the snapshot, or nullopt
    // and the answer that stopped it.
    using SnapshotDone =
        std::function<void(const std::optional<ModuleSnapshot>&, const LinkAnswer& failure)>;
    void ReadSnapshot(SnapshotDone done);

    // Drops whatever is under way without calling its callback.
    void Cancel();

  private:
    // What an answer gives: the field's temperature or number, the value
    // written, or only that it came.
    enum class Decode { Temperature, Number, Echo, Any };
    void press(std::string_view button, Decode decode, Field field, Done done, int written = 0);
    struct Pending {
        std::string_view button;
        Decode decode;
        Field field;
        int written = 0;
        int attempts = 0;  // sent again so far
        Done done;
    };
    void send(Pending p);
    void ended(const TransactionResult& r);
    void snapshotStep(std::size_t i, SnapshotDone done);

    ConsoleCore& core_;
    Connection ended_;
    std::optional<Pending> pending_;
    // The values the answers of a snapshot's reads carried, by field.
    std::map<Field, FieldValue> snapshot_;
};

}  // namespace tk52::commission
