/*
 * Checks that a Message keeps its kind, its positional arguments and an optional nested cause, and
 * that equality takes in all three. Arguments are read by position through Text, Number or Bytes,
 * and a reader that finds nothing of its type there returns an empty value.
 */
#include "tk52/protocol/Messages.h"

#include <gtest/gtest.h>

namespace tk52 {
namespace {

TEST(Message, CarriesItsArgumentsByTypeAndPosition) {
    const auto m = Message::Of(MessageKind::OpenFailed, "COM3", std::string("/dev/ttyUSB0"))
                       .Because(Message::Of(MessageKind::AccessDenied, "dialout"));
    EXPECT_EQ(m.kind, MessageKind::OpenFailed);
    EXPECT_EQ(m.Text(0), "COM3");
    EXPECT_EQ(m.Text(1), "/dev/ttyUSB0");
    // Cause() is a null pointer when none was attached, so it is checked before use.
    ASSERT_NE(m.Cause(), nullptr);
    EXPECT_EQ(m.Cause()->kind, MessageKind::AccessDenied);
    EXPECT_EQ(m.Cause()->Text(0), "dialout");

    // Integers of different widths and signedness are all read through Number.
    const auto w = Message::Of(MessageKind::WriteTimeout, 3u, std::int16_t{8});
    EXPECT_EQ(w.Number(0), 3);
    EXPECT_EQ(w.Number(1), 8);
    EXPECT_EQ(w.Cause(), nullptr);

    const auto f = Message::Of(MessageKind::FrameSent, ByteArray{0x01, 0x03});
    EXPECT_EQ(f.Bytes(0), (ByteArray{0x01, 0x03}));
}

TEST(Message, MissingOrOtherTypedArgumentsReadAsEmpty) {
    const auto m = Message::Of(MessageKind::Exception, 2);
    // Position 0 holds the number 2, which is not converted to text or bytes.
    EXPECT_EQ(m.Text(0), "");
    EXPECT_TRUE(m.Bytes(0).empty());
    EXPECT_EQ(m.Number(1), 0);
    EXPECT_EQ(m.Number(0), 2);
}

TEST(Message, EqualityLooksAtKindArgumentsAndCause) {
    const auto a = Message::Of(MessageKind::SendFailed).Because(Message::Of(MessageKind::PortGone));
    EXPECT_EQ(a, Message::Of(MessageKind::SendFailed).Because(Message::Of(MessageKind::PortGone)));
    EXPECT_NE(a, Message::Of(MessageKind::SendFailed));
    // Same kind and arguments, so only the nested cause differs.
    EXPECT_NE(a, Message::Of(MessageKind::SendFailed).Because(Message::Of(MessageKind::WriteRefused)));
    EXPECT_NE(Message::Of(MessageKind::Exception, 2), Message::Of(MessageKind::Exception, 3));
    EXPECT_NE(Message::Of(MessageKind::Exception, 2), Message::Of(MessageKind::Mismatch, 2));
}

}  // namespace
}  // namespace tk52
