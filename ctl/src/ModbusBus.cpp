#include "tk52/ctl/ModbusBus.h"

#include <QDataStream>
#include <QEventLoop>
#include <QModbusReply>
#include <QModbusRtuSerialClient>
#include <QSerialPort>
#include <QVariant>

namespace tk52::ctl {

ModbusBus::ModbusBus(const LineOptions& line)
    : line_(line), client_(std::make_unique<QModbusRtuSerialClient>()) {}

ModbusBus::~ModbusBus() {
    if (client_) client_->disconnectDevice();
}

QString ModbusBus::Open() {
    QModbusRtuSerialClient& c = *client_;
    c.setConnectionParameter(QModbusDevice::SerialPortNameParameter, line_.device);
    c.setConnectionParameter(QModbusDevice::SerialBaudRateParameter, line_.baud);
    c.setConnectionParameter(QModbusDevice::SerialDataBitsParameter, QSerialPort::Data8);
    const QSerialPort::Parity parity = line_.parity == Parity::Odd    ? QSerialPort::OddParity
                                       : line_.parity == Parity::Even ? QSerialPort::EvenParity
                                                                      : QSerialPort::NoParity;
    c.setConnectionParameter(QModbusDevice::SerialParityParameter, parity);
    c.setConnectionParameter(QModbusDevice::SerialStopBitsParameter,
                             line_.stopBits == 2 ? QSerialPort::TwoStop : QSerialPort::OneStop);
    c.setTimeout(line_.timeoutMs);
    c.setNumberOfRetries(line_.retries);
    if (!c.connectDevice() || c.state() != QModbusDevice::ConnectedState) {
        const QString why = c.errorString();
        return why.isEmpty() ? QStringLiteral("the port did not open") : why;
    }
    return {};
}

Answer ModbusBus::Ask(const ByteArray& request) {
    Answer a;
    if (request.size() < 2) {
        a.kind = Answer::Kind::PortError;
        a.error = "empty request";
        return a;
    }
    const int station = request[0];
    const QByteArray data(reinterpret_cast<const char*>(request.data()) + 2,
                          static_cast<qsizetype>(request.size() - 2));
    const QModbusRequest asked(static_cast<QModbusPdu::FunctionCode>(request[1]), data);
    QModbusReply* reply = client_->sendRawRequest(asked, station);
    if (!reply) {
        a.kind = Answer::Kind::PortError;
        a.error = client_->errorString().toStdString();
        return a;
    }
    if (!reply->isFinished()) {
        QEventLoop wait;
        QObject::connect(reply, &QModbusReply::finished, &wait, &QEventLoop::quit);
        // A line that goes away (an adapter unplugged, a pseudo-terminal hung
        // up) fails every write, and the client retries for ever without
        // finishing the reply: its error ends the wait.
        QObject::connect(client_.get(), &QModbusDevice::errorOccurred, &wait,
                         [&wait](QModbusDevice::Error e) {
                             if (e == QModbusDevice::WriteError || e == QModbusDevice::ReadError ||
                                 e == QModbusDevice::ConnectionError)
                                 wait.quit();
                         });
        wait.exec();
    }
    if (!reply->isFinished()) {
        a.kind = Answer::Kind::PortError;
        a.error = client_->errorString().toStdString();
        client_->disconnectDevice();
        reply->deleteLater();
        return a;
    }
    // The reply's PDU as bytes, function code first. Serialised by the library:
    // its inline accessors load an exception's function code (0x80 and up)
    // into an enum that has no such value.
    QByteArray pdu;
    {
        QDataStream stream(&pdu, QIODevice::WriteOnly);
        stream << reply->rawResult();
    }
    switch (reply->error()) {
        case QModbusDevice::NoError:
            if (station == 0) {
                a.kind = Answer::Kind::Sent;
                break;
            }
            a.kind = Answer::Kind::Reply;
            a.frame.push_back(static_cast<std::uint8_t>(station));
            for (const char c : pdu) a.frame.push_back(static_cast<std::uint8_t>(c));
            {
                std::uint8_t lo = 0, hi = 0;
                GetCRC(a.frame, static_cast<std::int16_t>(a.frame.size()), lo, hi);
                a.frame.push_back(lo);
                a.frame.push_back(hi);
            }
            break;
        case QModbusDevice::ProtocolError:
            if (pdu.size() >= 2 && (static_cast<std::uint8_t>(pdu[0]) & 0x80) != 0) {
                a.kind = Answer::Kind::Exception;
                a.exception = static_cast<std::uint8_t>(pdu[1]);
            } else {
                a.kind = Answer::Kind::PortError;
                a.error = reply->errorString().toStdString();
            }
            break;
        case QModbusDevice::TimeoutError:
            a.kind = Answer::Kind::NoAnswer;
            break;
        default:
            a.kind = Answer::Kind::PortError;
            a.error = reply->errorString().toStdString();
            break;
    }
    reply->deleteLater();
    return a;
}

}  // namespace tk52::ctl
