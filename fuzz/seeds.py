#!/usr/bin/env python3
"""Writes the seed corpora under fuzz/corpus/: genuine requests and replies of
the console and the module, in each target's input layout."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def crc(data):
    r = 0xFFFF
    for b in data:
        r ^= b
        for _ in range(8):
            r = (r >> 1) ^ 0xA001 if r & 1 else r >> 1
    return bytes([r & 0xFF, r >> 8])


def frame(text):
    b = bytes.fromhex(text)
    return b + crc(b)


def write(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


# hex text: canonical and loose texts, and ones that must fail
for i, t in enumerate([b"00 03 00 00 00 05", b"01 03 00 28 00 01", b" 01 03 ", b"1 a 0FF dc",
                       b"01  03", b"100 FFFF", b"-1 0x10", b" \x0001 03", b"300,600,1200"]):
    write("hex_text_fuzz", "seed%d" % i, t)

# reply decoding: button position, station, selections, wait (8 ms units),
# reply length, reply
BUTTONS = ["Command2", "Command3", "Command6", "Command7", "Command8", "Command9", "Command10",
           "Command11", "Command12", "Command13", "Command14", "Command15", "Command16",
           "Command17", "Command18", "Command19", "Command20", "Command21", "Command22",
           "Command24", "Command25", "Command26", "Command27", "Command28", "Command36",
           "Command56", "Command59", "Command60", "Command61", "Command64", "Command65"]


def click(button, reply, station=1, pick=0, wait=0):
    return bytes([BUTTONS.index(button), station, pick, wait, len(reply)]) + reply


write("reply_decode_fuzz", "read_ch1", click("Command8", frame("01 03 02 00 FD")))
write("reply_decode_fuzz", "read_temps",
      click("Command12", frame("01 03 08 00 FD 00 F8 F8 00 00 EF")))
write("reply_decode_fuzz", "read_offsets_then_id",
      click("Command22", frame("01 03 08 00 00 FF E7 00 0A 00 7F")) +
      click("Command36", frame("01 03 02 3A 7C")))
write("reply_decode_fuzz", "short_reply", click("Command8", frame("01 03 02")))
write("reply_decode_fuzz", "reset_echo", click("Command24", frame("00 06 01 09 A5 5A"), 0))
write("reply_decode_fuzz", "exception", click("Command7", frame("01 83 02")))
write("reply_decode_fuzz", "no_reply_then_waiting",
      click("Command8", b"", wait=250) + click("Command9", frame("01 03 02 00 F8")) +
      click("Command10", frame("01 03 02 01 05")))

# module requests: address, baud index (9600), stop bits, parity and drift
# (one stop bit, none, no drift), then per character
# a 16-bit gap in microseconds, how (line settings, take output), the byte
CHAR_9600 = 1042


def request(text, gap_first=CHAR_9600, how=0x40):
    out = b""
    for i, b in enumerate(frame(text)):
        out += struct.pack(">HBB", gap_first if i == 0 else CHAR_9600, how, b)
    return out


write("sim_request_fuzz", "read_ch1", bytes([1, 5, 0]) + request("01 03 00 28 00 01"))
write("sim_request_fuzz", "probe_and_write",
      bytes([1, 5, 0]) + request("00 03 00 00 00 05") + request("01 06 03 01 FF E7", 20000))
write("sim_request_fuzz", "write_many",
      bytes([7, 5, 0]) + request("07 10 02 F8 00 04 08 00 01 00 02 00 03 00 04"))
write("sim_request_fuzz", "other_rate", bytes([1, 5, 0]) + request("01 03 00 28 00 01", how=0x4A))
write("sim_request_fuzz", "restart",
      bytes([1, 5, 0]) + request("01 06 00 25 55 AA") + request("01 03 00 1E 00 01", 0xFFFF, 0xC0))

# receive path: tick start (32 bits), take flag, then chunks: length (below
# 0xE0), gap in ms, the bytes; 0xE0.. a flood; 0xF0.. a misbehaving read
def chunk(data, gap):
    return bytes([len(data), gap]) + data


write("comm_receive_fuzz", "one_reply", struct.pack(">I", 0) + b"\0" +
      chunk(frame("01 03 02 00 FD"), 200))
write("comm_receive_fuzz", "pieces_60ms_apart", struct.pack(">I", 0xFFFFFF00) + b"\0" +
      chunk(b"\x01\x03", 60) + chunk(b"\x02\x00", 60) + chunk(b"\xfd\x00\x00", 200))
write("comm_receive_fuzz", "flood_kept", struct.pack(">I", 12345) + b"\1" +
      bytes([0xEF, 10, 0xE4, 0]) + chunk(b"\x01\x02", 0))
write("comm_receive_fuzz", "bad_reads", struct.pack(">I", 7) + b"\0" +
      bytes([0xF1, 0]) + chunk(b"\x01", 20) + bytes([0xF0, 100]))

# An RFC 2217 server's greeting (ser2net's), a reply split by the chunk
# size, the rate confirmed with a 255 in it, and a refused option.
greeting = bytes.fromhex("fffb03fffd03fffb01fffe01fffd00fffb00fffd2c")
write("telnet_receive_fuzz", "greeting", b"\x04" + greeting)
write("telnet_receive_fuzz", "reply_with_255", b"\x01" + frame("01 03 02 FF FF").replace(b"\xff", b"\xff\xff"))
write("telnet_receive_fuzz", "rate_confirmed", b"\x03" + bytes.fromhex("fffa2c65000025fffff0fffa2c6608fff0"))
write("telnet_receive_fuzz", "com_port_refused", b"\x02" + bytes.fromhex("fffe2cfffd18fffb05"))
