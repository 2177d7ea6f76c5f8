// The stream session on SDP and RTP from memory: FFmpeg's own SDP parser, RTP
// depacketizers and decoders, behind our open, decode and convert loop. Whatever
// comes in, the session must end, its states come in order, and every picture
// it hands on is a whole one within the fit.
#include <fuzzer/FuzzedDataProvider.h>

#include <QList>

#include "FuzzCheck.h"
#include "rtsp/RtspSession.h"
#include "support/RecordedRtp.h"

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
  void frame(QImage image, QByteArray sample, QSize fullSize) override {
    FUZZ_CHECK(!ended);
    FUZZ_CHECK(!image.isNull());
    FUZZ_CHECK(image.width() <= 64 && image.height() <= 64);
    FUZZ_CHECK(sample.isEmpty());  // no sampling asked for
    FUZZ_CHECK(fullSize.width() >= image.width() && fullSize.height() >= image.height());
  }
  rtsp::State last = rtsp::State::Idle;
  bool ended = false;
};

}  // namespace

// Recorded H.264 or JPEG over RTP, bent by the input: bytes changed, packets
// cut, dropped, repeated or added, the SDP changed; or the input alone.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  QByteArray sdp;
  QList<QByteArray> packets;
  switch (in.ConsumeIntegralInRange<int>(0, 2)) {
    case 0:
      sdp = recordedrtp::kH264Sdp;
      packets = recordedrtp::packets(recordedrtp::kH264Packets);
      break;
    case 1:
      sdp = recordedrtp::kJpegSdp;
      packets = recordedrtp::packets(recordedrtp::kJpegPackets);
      break;
    default:
      sdp = QByteArray::fromStdString(in.ConsumeRandomLengthString(2048));
      break;
  }
  for (int edit = 0; edit < 64 && in.remaining_bytes() > 0; ++edit) {
    const int op = in.ConsumeIntegralInRange<int>(0, 5);
    const qsizetype at =
        packets.isEmpty() ? 0 : in.ConsumeIntegralInRange<qsizetype>(0, packets.size() - 1);
    switch (op) {
      case 0:
        if (!packets.isEmpty() && !packets[at].isEmpty())
          packets[at][in.ConsumeIntegralInRange<qsizetype>(0, packets[at].size() - 1)] =
              char(in.ConsumeIntegral<uint8_t>());
        break;
      case 1:
        if (!packets.isEmpty())
          packets[at].truncate(in.ConsumeIntegralInRange<qsizetype>(0, packets[at].size()));
        break;
      case 2:
        if (!packets.isEmpty()) packets.insert(at, packets[at]);
        break;
      case 3:
        if (!packets.isEmpty()) packets.removeAt(at);
        break;
      case 4:
        packets.insert(at, QByteArray::fromStdString(in.ConsumeRandomLengthString(1500)));
        break;
      default:
        if (!sdp.isEmpty())
          sdp[in.ConsumeIntegralInRange<qsizetype>(0, sdp.size() - 1)] =
              char(in.ConsumeIntegral<uint8_t>());
        break;
    }
  }
  if (packets.size() > 128) packets.resize(128);

  rtsp::Source source;
  source.fit = QSize(64, 64);
  source.timeoutMs = 2000;
  Check check;
  rtsp::Session session(source, &check);
  session.runFromMemory(sdp, packets);
  FUZZ_CHECK(check.ended);
  return 0;
}
