#pragma once

// A session's input from memory: the SDP, then RTP packets one by one.
#include <QByteArray>
#include <QList>
#include <cstdint>

#include "rtsp/RtspSession.h"

struct AVIOContext;

namespace rtsp {

struct Session::Memory {
  QByteArray sdp;
  qsizetype sdpRead = 0;
  QList<QByteArray> packets;
  qsizetype next = 0;
  AVIOContext* sdpIo = nullptr;
  AVIOContext* packetIo = nullptr;

  static int readSdp(void* opaque, uint8_t* buffer, int size);
  // One RTP packet a call, as a socket would give them.
  static int readPacket(void* opaque, uint8_t* buffer, int size);
  static AVIOContext* io(Memory* m, int (*read)(void*, uint8_t*, int), bool packets);
  static void free(AVIOContext** io);
  Memory() = default;
  Memory(const Memory&) = delete;
  Memory& operator=(const Memory&) = delete;
  ~Memory();
};

}  // namespace rtsp
