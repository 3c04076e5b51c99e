// What tk52ctl's names mean: each read name is a display field of the console
// filled by one of its read buttons, each set name a write button with the
// inputs it reads. The console's request builder, refusals and typed decoder
// do the rest (Console below).
#pragma once

#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>
#include <string>
#include <vector>

#include "tk52/ctl/Bus.h"
#include "tk52/protocol/CommandTable.h"
#include "tk52/protocol/Decode.h"
#include "tk52/protocol/DisplayFields.h"
#include "tk52/protocol/Fields.h"
#include "tk52/protocol/Messages.h"

namespace tk52::ctl {

// The words of the values in text output follow the console's language:
// "错误" and the sensors' Chinese names in Chinese, "open" and their English
// names in English. JSON keeps the same ASCII either way.
enum class Words { Chinese, English };
void UseWords(Words words);
Words CurrentWords();
// The console's language, as it chooses it at start: its saved setting,
// else the desktop's languages.
Words ConsoleWords();

struct ReadItem {
    const char* name;  // temp1, offset2, sensor, ...
    Field field;
    ReplyForm form;    // as the console's command table decodes it
    const char* unit;  // "" for none
};

// One read button of the console's command table and the names its reply fills.
struct ReadGroup {
    std::string_view button;
    std::vector<ReadItem> items;
};

// The read names, in the order `read all` prints them.
QStringList ReadNames();

// The requests that read `names` (the read names, "temps", "offsets" and
// "all"), in the order given, each field once. Empty `names` means all. An
// unknown name gives nullopt and a message naming the accepted ones.
std::optional<std::vector<ReadGroup>> PlanRead(const QStringList& names, QString& error);

// One value, as a line shows it and as JSON holds it.
struct Value {
    QString name;
    QString text;     // as the console shows it: "25.3", "错误", "PT100+K", "1.0"
    QString unit;     // "°C", "bit/s" or empty
    QJsonValue json;  // a number or ASCII text; null with `error` set when there is none
    QString error;    // "open" for an open sensor, "unknown" for a code outside the list
    std::optional<int> code;  // the sensor's code, beside its name in JSON
};

// The decoded values of the fields read, by field.
using Readings = std::vector<FieldValue>;
// The value of `field` among `got`, or nullptr.
const FieldValue* Find(const Readings& got, Field field);

// The value of `item` as printed: from its decoded value, "?" and "unknown"
// when there is none.
Value ValueOf(const ReadItem& item, const FieldValue* decoded);

// A write of the console: its row, the inputs it reads, and what to read
// back afterwards to show what the module now holds.
struct SetPlan {
    const CommandRow* row = nullptr;
    DisplayRecord inputs;
    QStringList readBack;
    QString note;  // what the operator should know afterwards, or empty
};

// The set names and the values each takes, for messages.
QStringList SetNames();

// `what` and its values in the operator's terms. Nullopt and a message
// naming the option and the accepted values when they are not understood.
std::optional<SetPlan> PlanSet(const QString& what, const QStringList& values, QString& error);

// The console's button that writes `code` to `reg` (restart, reset).
std::string_view CodeButton(std::uint16_t reg);
// The console's button that reads `field` alone.
std::string_view ReadButton(Field field);

// The sensor names as the console lists them, in the words in use.
QStringList SensorNames();
// The sensor at list position `index` in the words in use, and its English
// name in ASCII ("PT100 3W", "PT100+(+-300mV)") for JSON and files.
QString SensorWord(int index);
QString SensorAsciiName(int index);
// A sensor by its name in either language, Chinese or English as the console
// shows it or its ASCII form (case and the "(三线)" / " 3W" ending not
// needed), or by its code (decimal or 0x hexadecimal): its list position.
std::optional<int> SensorIndexOf(const QString& text);

// Pressing a button of the console against the bus: the console's builder
// makes the request (or refuses it), the bus carries it, and the console's
// decoder turns an answer into typed values.
struct Pressed {
    std::optional<Message> refusal;  // the builder refused: its message, nothing was sent
    Answer answer;                   // otherwise what came back
    Readings values;                 // of a read that was answered, in register order
    bool confirmed = false;          // the module echoed the reset's code
};

class Console {
  public:
    Console(Bus& bus, int station) : bus_(bus), station_(station) {}
    int Station() const { return station_; }
    void SetStation(int station) { station_ = station; }
    // `inputs` holds what the button reads; the station is set here.
    Pressed Press(std::string_view button, DisplayRecord& inputs);

  private:
    Bus& bus_;
    int station_;
};

}  // namespace tk52::ctl
