// The bus on Qt Serial Bus's Modbus RTU client: it frames the request, ends
// the reply by its expected length, and times out and retries. Needs a
// QCoreApplication; each Ask runs a local event loop until its reply is done.
//
// A reply is accepted only from the station asked (the client matches them),
// so a module that answers another address than the request's is no answer.
// A request to station 0 is a broadcast: sent, and no answer awaited.
#pragma once

#include <QString>
#include <memory>

#include "tk52/ctl/Bus.h"
#include "tk52/ctl/Options.h"

class QModbusRtuSerialClient;

namespace tk52::ctl {

class ModbusBus : public Bus {
  public:
    explicit ModbusBus(const LineOptions& line);
    ~ModbusBus() override;
    ModbusBus(const ModbusBus&) = delete;
    ModbusBus& operator=(const ModbusBus&) = delete;

    // Opens the port at the line settings: empty when it opened, else why not.
    QString Open();
    Answer Ask(const ByteArray& request) override;

  private:
    LineOptions line_;
    std::unique_ptr<QModbusRtuSerialClient> client_;
};

}  // namespace tk52::ctl
