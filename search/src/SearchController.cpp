#include "tk52/search/SearchController.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "tk52/protocol/Registers.h"
#include "tk52/protocol/Stations.h"

namespace tk52 {

std::optional<double> ReadListNumber(const std::string& text) {
    std::size_t i = text.find_first_not_of(' ');
    if (i == std::string::npos) return std::nullopt;
    double value = 0;
    const char* first = text.data() + i;
    const char* last = text.data() + text.size();
    if (*first == '+') ++first;  // from_chars takes no plus sign
    const auto res = std::from_chars(first, last, value, std::chars_format::fixed);
    if (res.ec != std::errc{}) return std::nullopt;
    return value;
}

ByteArray SearchController::ProbeFrame() {
    return BuildFrame(kProbeText).value_or(ByteArray{});
}

SearchController::SearchController(SearchHost& host, std::shared_ptr<cComm> comm,
                                   std::shared_ptr<Timer> timer1, EventLoop* loop)
    : host_(host), comm_(comm), timer1_(timer1), loop_(loop) {
    Replace(cAutoComm::Create(loop_));  // idle until the first click
}

SearchController::~SearchController() {
    *alive_ = false;
    Replace(nullptr);
}

void SearchController::Replace(std::shared_ptr<cAutoComm> next) {
    recvConn_.disconnect();
    startConn_.disconnect();
    endConn_.disconnect();
    allOkConn_.disconnect();
    // A step of the old search may be under way (inside one of our handlers,
    // or with a later part posted): it holds itself alive and stops once it
    // sees this.
    if (oAC_) oAC_->Release();
    oAC_ = std::move(next);
    if (!oAC_) return;
    cAutoComm* ac = oAC_.get();
    recvConn_ = ac->RecvData.connect(
        [this, ac](ByteArray& data, bool& cont) { oAC_RecvData(*ac, data, cont); });
    startConn_ = ac->StartDetect.connect(
        [this, ac](std::int32_t& port, std::int32_t& rate) { oAC_StartDetect(*ac, port, rate); });
    endConn_ = ac->EndDetect.connect([this](std::int32_t& port, std::int32_t& rate, bool& ok) {
        oAC_EndDetect(port, rate, ok);
    });
    allOkConn_ = ac->AllOK.connect([this] { oAC_AllOK(); });
}

void SearchController::Command1_Click() {
    host_.SetText(Field::CH1, " ");
    host_.SetListIndex(Field::bt, 0);
    host_.SetText(Field::just1, " ");
    host_.SetText(Field::fhGPRSaddr, " ");

    const ByteArray probe = ProbeFrame();  // not logged
    host_.SetCommand1Enabled(false);
    host_.SetPendingCmd(CMD_NONE);  // the window's reply handling leaves frames alone

    Replace(cAutoComm::Create(loop_));
    answered_ = false;
    oAC_->InitComm(comm_.lock(), timer1_.lock(), probe);
    oAC_->StartAutoDetect();
}

void SearchController::oAC_StartDetect(const cAutoComm& ac, std::int32_t CurCommPort,
                                       std::int32_t CurBaudrate) {
    const std::shared_ptr<bool> alive = alive_;
    host_.AddMonitorLine(Message::Of(MessageKind::SearchAttempt, CurCommPort, CurBaudrate));
    if (!*alive) return;
    // Each port is a sixteenth of the way, each of its rates a share of that.
    const double rates = static_cast<double>(std::max<std::size_t>(ac.BaudList().size(), 1));
    const double done =
        (static_cast<double>(CurCommPort - 1) + std::max(ac.BaudIndex(), 0) / rates) / cAutoComm::kLastPort;
    host_.ShowProgress(CurCommPort, CurBaudrate, std::clamp(done, 0.0, 1.0));
}

void SearchController::oAC_EndDetect(std::int32_t CurCommPort, std::int32_t CurBaudrate,
                                     bool isOK) {
    host_.AddMonitorLine(
        Message::Of(MessageKind::SearchResult, CurCommPort, CurBaudrate, isOK ? 1 : 0));
}

void SearchController::oAC_RecvData(cAutoComm& ac, ByteArray& outData, bool& isContinue) {
    const std::shared_ptr<bool> alive = alive_;
    host_.AddMonitorLine(Message::Of(MessageKind::SearchHeard, outData));
    isContinue = false;  // the first answer ends the search
    if (!*alive) return;
    answered_ = true;

    // A module answers from its own station: the console talks to that one
    // from now on.
    if (!outData.empty() && IsModuleStation(outData[0]))
        host_.SetText(Field::Slaveaddr, std::to_string(outData[0]));
    if (!*alive) return;

    const std::string portText = "COM" + std::to_string(ac.ComPort());
    const int ports = host_.ComboPortCount();
    for (int i = 0; i < ports; ++i) {
        if (host_.ComboPortText(i) == portText) {
            host_.SetComboPortIndex(i);  // runs the list's Click handler
            break;
        }
    }
    if (!*alive) return;

    const double rate = ac.Baudrate();
    const int rates = host_.CombtCount();
    for (int i = 0; i < rates; ++i) {
        const auto value = ReadListNumber(host_.CombtText(i));
        if (value && *value == rate) {
            host_.SetCombtIndex(i);
            break;
        }
    }
}

void SearchController::oAC_AllOK() {
    const std::shared_ptr<bool> alive = alive_;
    host_.AddMonitorLine(Message::Of(MessageKind::SearchDone));
    if (!*alive) return;
    Replace(nullptr);  // we are inside the search's own AllOK: it stays alive until it returns
    host_.SetCommand1Enabled(true);
    if (!*alive) return;
    host_.SearchEnded(answered_);
}

}  // namespace tk52
