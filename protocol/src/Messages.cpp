#include "tk52/protocol/Messages.h"

namespace tk52 {

namespace {
template <typename T>
const T* ArgAs(const std::vector<MessageArg>& args, std::size_t i) {
    return i < args.size() ? std::get_if<T>(&args[i]) : nullptr;
}
}  // namespace

std::int64_t Message::Number(std::size_t i) const {
    const auto* v = ArgAs<std::int64_t>(args, i);
    return v ? *v : 0;
}

const std::string& Message::Text(std::size_t i) const {
    static const std::string kNone;
    const auto* v = ArgAs<std::string>(args, i);
    return v ? *v : kNone;
}

const ByteArray& Message::Bytes(std::size_t i) const {
    static const ByteArray kNone;
    const auto* v = ArgAs<ByteArray>(args, i);
    return v ? *v : kNone;
}

bool Message::operator==(const Message& other) const {
    return kind == other.kind && args == other.args && cause == other.cause;
}

}  // namespace tk52
