#include "tk52/ctl/Model.h"
#include "tk52/protocol/Stations.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <stdexcept>
#include <array>

#include "tk52/ctl/Options.h"
#include "tk52/i18n/English.h"
#include "tk52/i18n/Messages.h"
#include "tk52/loop/QtSettings.h"
#include "tk52/protocol/Codec.h"
#include "tk52/protocol/FieldTable.h"
#include "tk52/protocol/Numbers.h"
#include "tk52/protocol/Registers.h"
#include "tk52/protocol/Requests.h"

namespace tk52::ctl {
namespace {

Words gWords = Words::Chinese;

QString Q(std::string_view s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

const FieldRow* FindName(const QString& name) {
    return FieldNamed(name.toStdString());
}

bool Fills(const CommandRow& row, Field f) {
    return std::any_of(row.fills.begin(), row.fills.end(),
                       [f](const ReplyFill& fill) { return fill.field == f; });
}

// The row of `action` that writes from `input`.
const CommandRow* WriteRow(CommandAction action, Field input) {
    for (const CommandRow& row : CommandTable())
        if (row.action == action && row.input == input) return &row;
    return nullptr;
}

QString ListText(Field f, int index) {
    return QString::fromStdString(ListItemText(f, index));
}

}  // namespace

void UseWords(Words words) {
    gWords = words;
}

Words CurrentWords() {
    return gWords;
}

Words ConsoleWords() {
    const QtSettingsStore settings;
    return i18n::SpeaksChinese(settings.Value("Config/Language"), QLocale::system().uiLanguages())
               ? Words::Chinese
               : Words::English;
}

QStringList ReadNames() {
    QStringList names;
    for (const FieldRow& row : FieldTable()) names << Q(row.ctlName);
    return names;
}

std::optional<std::vector<ReadGroup>> PlanRead(const QStringList& names, QString& error) {
    std::vector<Field> wanted;
    auto want = [&wanted](Field f) {
        if (std::find(wanted.begin(), wanted.end(), f) == wanted.end()) wanted.push_back(f);
    };
    for (const QString& n : names.isEmpty() ? QStringList{QStringLiteral("all")} : names) {
        if (n == QLatin1String("all")) {
            for (const FieldRow& one : FieldTable()) want(one.field);
        } else if (n == QLatin1String("temps") || n == QLatin1String("offsets")) {
            const QString stem = n.chopped(1);
            for (int ch = 1; ch <= 4; ++ch) want(FindName(stem + QString::number(ch))->field);
        } else if (const FieldRow* one = FindName(n)) {
            want(one->field);
        } else {
            error = QStringLiteral("read: unknown name \"%1\"; the names are temps %2 offsets all")
                        .arg(n, ReadNames().join(QLatin1Char(' ')));
            return std::nullopt;
        }
    }
    // Each field by the read of the command table that fills the most of the
    // fields wanted (the four-register reads), the smallest such read.
    std::vector<ReadGroup> plan;
    std::vector<Field> done;
    for (Field f : wanted) {
        if (std::find(done.begin(), done.end(), f) != done.end()) continue;
        const CommandRow* best = nullptr;
        std::size_t bestCount = 0;
        for (const CommandRow& row : CommandTable()) {
            if (row.action != CommandAction::Read || !Fills(row, f)) continue;
            const auto count = static_cast<std::size_t>(
                std::count_if(wanted.begin(), wanted.end(), [&row](Field w) { return Fills(row, w); }));
            if (!best || count > bestCount || (count == bestCount && row.fills.size() < best->fills.size())) {
                best = &row;
                bestCount = count;
            }
        }
        ReadGroup g{best->button, {}};
        for (const ReplyFill& fill : best->fills) {
            if (std::find(wanted.begin(), wanted.end(), fill.field) == wanted.end()) continue;
            const FieldRow& n = *RowOf(fill.field);  // every field a read fills has its row
            g.items.push_back({n.ctlName.data(), fill.field, fill.form, n.unit.data()});
            done.push_back(fill.field);
        }
        plan.push_back(g);
    }
    return plan;
}

std::string_view CodeButton(std::uint16_t reg) {
    for (const CommandRow& row : CommandTable())
        if (row.action == CommandAction::WriteCode && row.reg == reg) return row.button;
    return {};
}

std::string_view ReadButton(Field field) {
    for (const CommandRow& row : CommandTable())
        if (row.action == CommandAction::Read && row.fills.size() == 1 && row.fills[0].field == field)
            return row.button;
    return {};
}

const FieldValue* Find(const Readings& got, Field field) {
    for (const FieldValue& v : got)
        if (v.field == field) return &v;
    return nullptr;
}

Value ValueOf(const ReadItem& item, const FieldValue* decoded) {
    Value v;
    v.name = QLatin1String(item.name);
    v.unit = QString::fromUtf8(item.unit);
    if (decoded && decoded->state == FieldValue::State::SensorOpen) {
        // The console's word for it in Chinese.
        v.text = gWords == Words::Chinese ? Q(ValueText(*decoded)) : QStringLiteral("open");
        v.error = QStringLiteral("open");
        return v;
    }
    if (!decoded || !decoded->IsValue()) {
        v.text = QStringLiteral("?");
        v.error = QStringLiteral("unknown");
        return v;
    }
    switch (item.form) {
        case ReplyForm::Temperature:
        case ReplyForm::Offset:
            v.text = Q(ValueText(*decoded));
            v.json = decoded->number / 10.0;
            break;
        case ReplyForm::Unsigned:
            v.text = Q(ValueText(*decoded));
            v.json = decoded->number;
            break;
        case ReplyForm::Sensor:
            v.text = SensorWord(decoded->number);
            v.json = SensorAsciiName(decoded->number);
            v.code = kSensorTable.at(static_cast<std::size_t>(decoded->number)).code;
            break;
        case ReplyForm::Index:
            // As the options take them: the rate and the stop bits as numbers
            // ("1", not "1.0"), the parity in small letters ("none").
            v.text = ListText(item.field, decoded->number);
            if (item.field == Field::bt || item.field == Field::usart_stop) {
                v.json = v.text.toDouble();
                v.text = QString::number(v.text.toDouble());
            } else {
                v.text = v.text.toLower();
                v.json = v.text;
            }
            break;
    }
    return v;
}

QString SensorWord(int index) {
    const QString zh = Q(kSensorTable.at(static_cast<std::size_t>(index)).text);
    return gWords == Words::Chinese ? zh : i18n::EnglishText("MainWindow", zh);
}

QString SensorAsciiName(int index) {
    QString en = i18n::EnglishText("MainWindow", Q(kSensorTable.at(static_cast<std::size_t>(index)).text));
    en.replace(QStringLiteral("±"), QStringLiteral("+-"));
    return en;
}

QStringList SensorNames() {
    QStringList names;
    for (std::size_t i = 0; i < kSensorTable.size(); ++i) names << SensorWord(static_cast<int>(i));
    return names;
}

std::optional<int> SensorIndexOf(const QString& text) {
    const QString t = text.trimmed();
    static const QRegularExpression number(QStringLiteral("^(0[xX][0-9A-Fa-f]{1,2}|[0-9]{1,3})$"));
    if (number.match(t).hasMatch()) {
        bool ok = false;
        const int code = t.toInt(&ok, 0);
        std::int16_t index = -1;
        if (ok && code <= 0xFF) type_to_ListIndex(static_cast<std::uint8_t>(code), index);
        if (index >= 0) return index;
        return std::nullopt;
    }
    for (std::size_t i = 0; i < kSensorTable.size(); ++i) {
        const QString zh = Q(kSensorTable[i].text);
        const QString en = i18n::EnglishText("MainWindow", zh);
        QString bareZh = zh, bareEn = en;
        bareZh.remove(QStringLiteral("(三线)"));
        bareEn.remove(QStringLiteral(" 3W"));
        for (const QString& name : {zh, bareZh, en, bareEn, SensorAsciiName(static_cast<int>(i))})
            if (t.compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(i);
    }
    return std::nullopt;
}

QStringList SetNames() {
    return {QStringLiteral("offset1"), QStringLiteral("offset2"), QStringLiteral("offset3"),
            QStringLiteral("offset4"), QStringLiteral("offsets"), QStringLiteral("sensor"),
            QStringLiteral("address"), QStringLiteral("baud"),    QStringLiteral("stop"),
            QStringLiteral("parity")};
}

std::optional<SetPlan> PlanSet(const QString& what, const QStringList& values, QString& error) {
    SetPlan plan;
    const int wantValues = what == QLatin1String("offsets") ? 4 : 1;
    if (!SetNames().contains(what)) {
        error = QStringLiteral("set: unknown name \"%1\"; the names are %2")
                    .arg(what, SetNames().join(QLatin1Char(' ')));
        return std::nullopt;
    }
    if (values.size() != wantValues) {
        error = wantValues == 4 ? QStringLiteral("set offsets: give four offsets in degrees")
                                : QStringLiteral("set %1: give one value").arg(what);
        return std::nullopt;
    }
    const QString v = values.front().trimmed();
    auto refuse = [&](const QString& accepted) {
        error = QStringLiteral("set %1: \"%2\" is not accepted; %3").arg(what, v, accepted);
        return std::nullopt;
    };
    if (what.startsWith(QLatin1String("offset"))) {
        // The console's number test decides; the module checks its range.
        QStringList texts = values;
        for (const QString& t : texts)
            if (!IsNumber(t.toStdString())) {
                error = QStringLiteral("set %1: \"%2\" is not a number of degrees (the module takes "
                                       "-12.8 to 12.7)")
                            .arg(what, t);
                return std::nullopt;
            }
        if (what == QLatin1String("offsets")) {
            plan.row = WriteRow(CommandAction::WriteOffsets, Field::just1);
            for (std::size_t ch = 0; ch < 4; ++ch)
                plan.inputs.SetText(kOffsetFields[ch], texts[static_cast<int>(ch)].toStdString());
            plan.readBack = {QStringLiteral("offsets")};
        } else {
            const int ch = what.mid(6).toInt() - 1;
            plan.row = WriteRow(CommandAction::WriteOffset, kOffsetFields[static_cast<std::size_t>(ch)]);
            plan.inputs.SetText(kOffsetFields[static_cast<std::size_t>(ch)], v.toStdString());
            plan.readBack = {what};
        }
    } else if (what == QLatin1String("sensor")) {
        const auto index = SensorIndexOf(v);
        if (!index)
            return refuse(QStringLiteral("the sensors are %1, or their codes")
                              .arg(SensorNames().join(QStringLiteral(", "))));
        plan.row = WriteRow(CommandAction::WriteList, Field::Array_type_CH1);
        plan.inputs.SetListIndex(Field::Array_type_CH1, *index);
        plan.readBack = {what};
    } else if (what == QLatin1String("address")) {
        static const QRegularExpression digits(QStringLiteral("^[0-9]{1,3}$"));
        if (!digits.match(v).hasMatch() || !IsModuleStation(v.toInt()))
            return refuse(QStringLiteral("a station address is a whole number from %1 to %2")
                              .arg(kFirstStation)
                              .arg(kLastStation));
        plan.row = WriteRow(CommandAction::WriteAddress, Field::fhGPRSaddr);
        plan.inputs.SetText(Field::fhGPRSaddr, v.toStdString());
        plan.readBack = {what};
        plan.note = QStringLiteral("the module now answers station %1").arg(v.toInt());
    } else if (what == QLatin1String("baud")) {
        int index = -1;
        QStringList rates;
        for (const ModuleRate& r : kModuleRates) {
            if (v == Q(r.text)) index = r.index;
            rates << Q(r.text);
        }
        if (index < 0)
            return refuse(QStringLiteral("the module's rates are %1 (not %2)")
                              .arg(rates.join(QLatin1Char(' ')),
                                   Q(kDeviceBaudList[kBaudIndexUnsupported])));
        plan.row = WriteRow(CommandAction::WriteList, Field::bt);
        plan.inputs.SetListIndex(Field::bt, index);
        plan.readBack = {what};
    } else if (what == QLatin1String("stop")) {
        static const QStringList kNames[3] = {{"1", "1.0"}, {"1.5"}, {"2", "2.0"}};
        int index = -1;
        for (int i = 0; i < 3; ++i)
            if (kNames[i].contains(v)) index = i;
        if (index < 0) return refuse(QStringLiteral("1, 1.5 or 2"));
        plan.row = WriteRow(CommandAction::WriteList, Field::usart_stop);
        plan.inputs.SetListIndex(Field::usart_stop, index);
        plan.readBack = {what};
    } else {  // parity
        const auto p = ParityOfName(v);
        if (!p) return refuse(QStringLiteral("none, odd or even"));
        plan.row = WriteRow(CommandAction::WriteList, Field::usart_PS);
        plan.inputs.SetListIndex(Field::usart_PS, static_cast<int>(*p));
        plan.readBack = {what};
    }
    if (what == QLatin1String("baud") || what == QLatin1String("stop") ||
        what == QLatin1String("parity"))
        plan.note = QStringLiteral("the module keeps its line settings until it restarts "
                                   "(tk52ctl restart)");
    return plan;
}

Pressed Console::Press(std::string_view button, DisplayRecord& inputs) {
    Pressed out;
    inputs.SetText(Field::Slaveaddr, std::to_string(station_));
    const std::optional<CommandRequest> req = BuildRequest(button, ReadInputs(inputs));
    const CommandRow* row = FindCommand(button);
    if (!req || !row || !req->IsRequest()) {
        if (!req || !row || !req->IsRefusal())
            throw std::invalid_argument("no command button that sends named " + std::string(button));
        out.refusal = req->message;
        return out;
    }
    out.answer = bus_.Ask(req->frame);
    if (out.answer.kind == Answer::Kind::Reply) {
        out.values = DecodeAnswer(*row, out.answer.frame);
        out.confirmed = EchoConfirms(*row, out.answer.frame);
    }
    return out;
}

std::string ExceptionName(std::uint8_t code) {
    const QString name = i18n::ExceptionName(code, i18n::Language::English);
    if (name.isEmpty()) return "exception " + std::to_string(code);
    return QStringLiteral("%1 (%2)").arg(name).arg(code, 2, 16, QLatin1Char('0')).toStdString();
}

}  // namespace tk52::ctl
