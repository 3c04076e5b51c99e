// The bus on the console's own engine: the port object opens the device
// (with the console's reasons when it cannot), and the request/reply client
// carries each request, retried as the line options say. Ask blocks: it runs
// Qt Core's event loop until the exchange has ended. Needs a
// QCoreApplication.
//
// Station 0 is a write to every module: it goes out and no answer is
// awaited.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tk52/ctl/Bus.h"
#include "tk52/ctl/Options.h"

namespace tk52::ctl {

class ClientBus : public Bus {
  public:
    // The numeric addresses of a network port's host, looked up within
    // `timeoutMs`; empty when the name does not resolve.
    using Resolver = std::function<std::vector<std::string>(const std::string& host, int timeoutMs)>;

    // A network port's host name is looked up by `resolver`, else by the
    // system's resolver.
    explicit ClientBus(const LineOptions& line, Resolver resolver = {});
    ~ClientBus() override;
    ClientBus(const ClientBus&) = delete;
    ClientBus& operator=(const ClientBus&) = delete;

    // Opens line.device at the line settings; false when it did not open.
    bool Open();
    // Why the last Open failed: the console's reason in English ("No such
    // device"), and the system's own words ("No such file or directory").
    QString Reason() const { return reason_; }
    QString SystemReason() const { return systemReason_; }

    Answer Ask(const ByteArray& request) override;

    // The time-out of a request of `requestBytes` with an answer of
    // `answerBytes` at `rate`: the --timeout given, else 500 ms and the
    // exchange's time on the line twice (and on a network port the reply
    // allowance).
    static int TimeoutMs(const LineOptions& line, std::size_t requestBytes,
                         std::size_t answerBytes);

  private:
    struct Engine;
    LineOptions line_;
    Resolver resolver_;
    std::unique_ptr<Engine> engine_;
    QString reason_, systemReason_;
};

}  // namespace tk52::ctl
