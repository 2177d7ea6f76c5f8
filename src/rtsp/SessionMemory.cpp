/*
 * Feeds libavformat an SDP as a byte stream and RTP packets one a call, through read callbacks
 * that get the Memory as opaque, keep their positions in it and report AVERROR_EOF when used up.
 */
#include "rtsp/SessionMemory.h"

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}

namespace rtsp {

int Session::Memory::readSdp(void* opaque, uint8_t* buffer, int size) {
  auto* m = static_cast<Memory*>(opaque);
  const int n = int(std::min<qsizetype>(size, m->sdp.size() - m->sdpRead));
  if (n <= 0) return AVERROR_EOF;
  std::memcpy(buffer, m->sdp.constData() + m->sdpRead, size_t(n));
  m->sdpRead += n;
  return n;
}

int Session::Memory::readPacket(void* opaque, uint8_t* buffer, int size) {
  auto* m = static_cast<Memory*>(opaque);
  while (m->next < m->packets.size() && m->packets[m->next].isEmpty()) ++m->next;
  if (m->next >= m->packets.size()) return AVERROR_EOF;
  const QByteArray& p = m->packets[m->next++];
  // A packet longer than size is cut and its rest dropped, as with a datagram, because next has
  // already moved on.
  const int n = int(std::min<qsizetype>(size, p.size()));
  std::memcpy(buffer, p.constData(), size_t(n));
  return n;
}

AVIOContext* Session::Memory::io(Memory* m, int (*read)(void*, uint8_t*, int), bool packets) {
  constexpr int kSize = 65536;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kSize));
  // A writable context hands each read to the callback whole: one packet a read.
  AVIOContext* io = avio_alloc_context(buffer, kSize, packets ? 1 : 0, m, read, nullptr, nullptr);
  if (!io) av_free(buffer);
  return io;
}

void Session::Memory::free(AVIOContext** io) {
  if (!*io) return;
  // Freed through the context because libavformat may have replaced the buffer it was given;
  // avio_context_free() leaves the buffer alone.
  av_freep(&(*io)->buffer);
  avio_context_free(io);
}

Session::Memory::~Memory() {
  free(&sdpIo);
  free(&packetIo);
}

}  // namespace rtsp
