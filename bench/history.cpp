/*
 * Fills a viewer with generated pictures and measures how far its memory grows, then how long each
 * history entry takes to show. The viewer is already on screen when the first memory reading is
 * taken, so opening the window is not part of the growth.
 */
#include <QElapsedTimer>
#include <algorithm>

#include "Bench.h"
#include "display/ImageView.h"
#include "support/ViewerParts.h"
#include "viewer/ImageFiles.h"
#include "viewer/WebCam.h"

namespace {

// A distinct photo-like picture: gradients plus a pattern that moves with n.
QByteArray makeJpeg(QSize size, int n) {
  QImage image(size, QImage::Format_RGB32);
  for (int y = 0; y < size.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < size.width(); ++x) {
      // Masking leaves 0 to 15: x = 1, y = 1, n = 0 gives (20 ^ 1) & 15 = 5.
      const int noise = ((x * 7 + y * 13 + n * 31) ^ (x * y)) & 15;
      // Masking with 255 keeps each channel in a byte by wrapping round: a red of 254 + 15 = 269
      // becomes 13.
      line[x] = qRgb((x * 255 / size.width() + noise) & 255, (y * 255 / size.height()) & 255,
                     ((x + y + n * 10) / 8 + noise) & 255);
    }
  }
  return imagefiles::encodeJpeg(image);
}

int history(const QStringList& args) {
  int pictures = 45;
  QSize size(1920, 1080);
  for (int i = 0; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return bench::badArgs(QStringLiteral("missing value for ") + args[i]);
    const QString& value = args[i + 1];
    if (args[i] == QLatin1String("--pictures")) {
      bool ok = false;
      pictures = value.toInt(&ok);
      if (!ok || pictures < 1) return bench::badArgs(QStringLiteral("bad --pictures: ") + value);
    } else if (args[i] == QLatin1String("--size")) {
      const QStringList wh = value.split(QLatin1Char('x'));
      bool okW = false, okH = false;
      // With other than two parts, such as "1920", both flags stay false and the check below
      // refuses the value.
      if (wh.size() == 2) size = QSize(wh[0].toInt(&okW), wh[1].toInt(&okH));
      if (!okW || !okH || size.width() < 1 || size.height() < 1 || size.width() > 20000 ||
          size.height() > 20000)
        return bench::badArgs(QStringLiteral("bad --size: ") + value);
    } else {
      return bench::badArgs(QStringLiteral("unknown option: ") + args[i]);
    }
  }

  WebCam cam;
  cam.resize(800, 600);
  cam.show();
  const double before = bench::rssMb();
  for (int n = 0; n < pictures; ++n) {
    cam.AddFetchedPicture(makeJpeg(size, n), QStringLiteral("bench.local/cam.jpg"));
  }
  const double after = bench::rssMb();

  QList<qint64> times;
  // Entries are numbered from 1, and the history's own count sets the limit, as it need not equal
  // the number of pictures added.
  for (int n = 1; n <= cam.history().count(); ++n) {
    QElapsedTimer clock;
    clock.start();
    cam.ShowHistoryEntry(n);
    // repaint draws at once, so painting falls inside the timed span; update would only schedule
    // it.
    viewerparts::imgMain(cam)->repaint();
    times << clock.nsecsElapsed();
  }
  std::sort(times.begin(), times.end());
  // Of 45 sorted times this is index 22, the middle one; for an even count it is the upper of the
  // two.
  const qint64 median = times.isEmpty() ? 0 : times.at(times.size() / 2);
  bench::out() << "rss-before " << QString::number(before, 'f', 1) << Qt::endl
               << "rss-after " << QString::number(after, 'f', 1) << Qt::endl
               << "growth " << QString::number(after - before, 'f', 1) << Qt::endl
               << "show-ms " << bench::ms(median) << Qt::endl;
  return 0;
}

BenchRegistrar reg("history", history);

}  // namespace
