#include "forwarder/message.h"

#include <algorithm>

#include "common/bytes.h"

namespace mailpal {

std::array<uint8_t, kMessageHeaderSize> encode_header(const MessageHeader& h) {
  std::array<uint8_t, kMessageHeaderSize> out{};
  ByteWriter w(out);
  w.bytes(std::span<const char>(h.fromUserName));
  w.bytes(std::span<const char>(h.toUserName));
  w.bytes(std::span<const char>(h.subject));
  w.bytes(std::span<const char>(h.DateTime));
  w.u16(h.timesRead);
  w.i16(h.destNode);
  w.i16(h.origNode);
  w.u16(h.cost);
  w.i16(h.origNet);
  w.i16(h.destNet);
  w.i16(h.destZone);
  w.i16(h.origZone);
  w.i16(h.destPoint);
  w.i16(h.origPoint);
  w.u16(h.replyTo);
  w.u16(h.Attribute);
  w.u16(h.nextReply);
  return out;
}

MessageHeader decode_header(std::span<const uint8_t> bytes) {
  std::array<uint8_t, kMessageHeaderSize> full{};
  std::copy_n(bytes.begin(), std::min(bytes.size(), full.size()), full.begin());
  ByteParser p(full);
  MessageHeader h;
  p.bytes(std::span<char>(h.fromUserName));
  p.bytes(std::span<char>(h.toUserName));
  p.bytes(std::span<char>(h.subject));
  p.bytes(std::span<char>(h.DateTime));
  h.timesRead = p.u16();
  h.destNode = p.i16();
  h.origNode = p.i16();
  h.cost = p.u16();
  h.origNet = p.i16();
  h.destNet = p.i16();
  h.destZone = p.i16();
  h.origZone = p.i16();
  h.destPoint = p.i16();
  h.origPoint = p.i16();
  h.replyTo = p.u16();
  h.Attribute = p.u16();
  h.nextReply = p.u16();
  return h;
}

}  // namespace mailpal
