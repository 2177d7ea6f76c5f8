// The stream session on SDP and RTP from memory: FFmpeg's own SDP parser, RTP
// depacketizers and decoders, behind our open, decode and convert loop. Whatever
// comes in, the session must end, and every picture it hands on is a whole one
// within the fit.
#include <fuzzer/FuzzedDataProvider.h>

#include <QList>

#include "FuzzCheck.h"
#include "rtsp/RtspSession.h"

namespace {

// The states a session goes through, in order, with the pictures it gives.
class Check : public rtsp::Sink {
 public:
  void stateChanged(rtsp::State state) override {
    FUZZ_CHECK(!ended);
    FUZZ_CHECK(int(state) > int(last));
    last = state;
    ended = state == rtsp::State::Ended;
  }
  void frame(QImage image) override {
    FUZZ_CHECK(!ended);
    FUZZ_CHECK(!image.isNull());
    FUZZ_CHECK(image.width() <= 64 && image.height() <= 64);
  }
  rtsp::State last = rtsp::State::Idle;
  bool ended = false;
};

// A known-good start the fuzzer bends: one video stream per common payload.
const char* const kSdps[] = {
    "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=x\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
    "m=video 5000 RTP/AVP 96\r\na=rtpmap:96 H264/90000\r\n"
    "a=fmtp:96 "
    "packetization-mode=1;sprop-parameter-sets=Z0LAFdoFB+wFqDAwNSgAAAMACAAAAwGUeLF1,aM48gA==\r\n",
    "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=x\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
    "m=video 5000 RTP/AVP 96\r\na=rtpmap:96 H265/90000\r\n",
    "v=0\r\no=- 0 0 IN IP4 127.0.0.1\r\ns=x\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
    "m=video 5000 RTP/AVP 26\r\n",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const int pick = in.ConsumeIntegralInRange<int>(0, 3);
  QByteArray sdp = pick < 3 ? QByteArray(kSdps[pick]) : QByteArray();
  sdp += QByteArray::fromStdString(in.ConsumeRandomLengthString(2048));
  QList<QByteArray> packets;
  while (in.remaining_bytes() > 0 && packets.size() < 64)
    packets.append(QByteArray::fromStdString(in.ConsumeRandomLengthString(1500)));

  rtsp::Source source;
  source.fit = QSize(64, 64);
  source.timeoutMs = 2000;
  Check check;
  rtsp::Session session(source, &check);
  session.runFromMemory(sdp, packets);
  FUZZ_CHECK(check.ended);
  return 0;
}
