/*
 * Measures what change alerts cost, with three commands that work together. One runs a feed for a
 * set time, passes each picture to the alert detector and to separate decodes for comparison, and
 * reports CPU time per picture and for the notifications. Another writes the test pictures, and
 * the third takes the notification service's name on the session bus and counts the calls. Work is
 * timed on the thread's CPU clock, so waiting for the network or the bus does not enter the
 * figures.
 */
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <cmath>
#include <ctime>

#include "Bench.h"
#include "alerts/CamAlerts.h"
#include "alerts/DesktopNotifier.h"
#include "alerts/GreyFrame.h"
#include "feed/CamFeed.h"
#include "feed/JpegReader.h"
#include "support/ScenePictures.h"

namespace {

// CPU time of the calling thread only: both readings of a difference must be taken on the same
// thread.
qint64 threadCpuNs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// When error is set, values may hold only the options read before the fault, so check error first.
struct Options {
  QMap<QString, QString> values;
  QString error;
};

// Reads name and value pairs from index from onwards. A repeated option keeps its last value,
// because insert replaces the earlier one.
Options parse(const QStringList& args, int from, const QStringList& known) {
  Options o;
  for (int i = from; i < args.size(); i += 2) {
    if (!known.contains(args[i])) {
      o.error = QStringLiteral("unknown option: ") + args[i];
      return o;
    }
    if (i + 1 >= args.size()) {
      o.error = QStringLiteral("missing value for ") + args[i];
      return o;
    }
    o.values.insert(args[i], args[i + 1]);
  }
  return o;
}

int alerts(const QStringList& args) {
  const QString usage = QStringLiteral(
      "usage: alerts URLFIELD --period P --seconds S [--sensitivity low|medium|high]");
  if (args.isEmpty()) return bench::badArgs(usage);
  const Options o = parse(
      args, 1,
      {QStringLiteral("--period"), QStringLiteral("--seconds"), QStringLiteral("--sensitivity")});
  if (!o.error.isEmpty()) return bench::badArgs(o.error);
  bool okPeriod = false, okSeconds = false;
  // An option left out yields an empty text, which does not convert, so the test below catches
  // missing and malformed numbers alike.
  const double period = o.values.value(QStringLiteral("--period")).toDouble(&okPeriod);
  const double seconds = o.values.value(QStringLiteral("--seconds")).toDouble(&okSeconds);
  if (!okPeriod || !okSeconds || period <= 0 || seconds <= 0) return bench::badArgs(usage);
  AlertSettings settings;
  settings.urlField = args.first();
  if (settings.urlField.startsWith(QLatin1String("http://"), Qt::CaseInsensitive))
    settings.urlField = settings.urlField.mid(7);
  settings.onChange = true;
  // The default applies only when the option is absent; any other unknown word is refused below.
  const QString level = o.values.value(QStringLiteral("--sensitivity"), QStringLiteral("medium"));
  if (level == QLatin1String("low"))
    settings.sensitivity = Sensitivity::Low;
  else if (level == QLatin1String("high"))
    settings.sensitivity = Sensitivity::High;
  else if (level != QLatin1String("medium"))
    return bench::badArgs(QStringLiteral("bad --sensitivity: ") + level);

  // Alert times are printed in seconds from here, so they include the set-up and the wait for the
  // first picture.
  QElapsedTimer clock;
  clock.start();
  CamAlerts cam(QStringLiteral("bench"), settings);
  DesktopNotifier notifier;
  int delivered = 0;
  QObject::connect(&notifier, &DesktopNotifier::delivered, [&delivered] { ++delivered; });
  // Telling an alert (the log, the scaled image, the bus call) happens once per
  // alert, not per picture: it runs after the detection is timed, on its own.
  qint64 notifyNs = 0;
  QObject::connect(&cam, &CamAlerts::alert, [&](const Alert& alert) {
    bench::out() << "alert " << QString::number(double(clock.elapsed()) / 1000.0, 'f', 3) << ' '
                 << QString::number(alert.score, 'f', 3) << Qt::endl;
    // The alert is captured by value because this runs on a later turn of the event loop, when the
    // signal's reference may no longer be valid.
    QTimer::singleShot(0, &notifier, [&notifier, &notifyNs, alert] {
      const qint64 before = threadCpuNs();
      notifier.notify(alert);
      notifyNs += threadCpuNs() - before;
    });
  });

  qint64 detectNs = 0;
  qint64 decodeNs = 0;
  qint64 reduceNs = 0;  // the scaled grey decode alone, measured again apart
  qint64 sampleNs = 0;  // the grey frame sampled from the feed's decoded picture, again apart
  int pictures = 0;
  CamFeed feed;
  feed.setUrlField(settings.urlField);
  feed.setNewOnly(false);
  // Rounded to whole seconds and at least 1: a period of 2.5 becomes 3, and 0.4 would round to 0
  // but becomes 1.
  feed.countdown().setPeriod(qMax(1, int(std::lround(period))));
  // The feed decodes for its views; the bench times the detector's own work on
  // the same bytes as CamAlerts::watch hands it over, and a full-size decode of
  // them for the yardstick.
  const auto measure = [&](const FeedPicture& p) {
    // Each reading ends one step and begins the next, so a new step needs a reading of its own or
    // its cost lands in a neighbour's figure.
    const qint64 before = threadCpuNs();
    cam.picture(p.encoded, p.address, p.image);
    const qint64 detected = threadCpuNs();
    const auto full = jpegreader::read(p.encoded);
    const qint64 decoded = threadCpuNs();
    const auto grey = GreyFrame::fromJpeg(p.encoded);
    const qint64 reduced = threadCpuNs();
    reduceNs += reduced - decoded;
    const auto sampled = GreyFrame::fromImage(p.image);
    sampleNs += threadCpuNs() - reduced;
    decodeNs += decoded - detected;
    detectNs += detected - before;
    // Only a picture that all three decodes could read counts towards the divisor of the averages.
    if (full && grey && sampled) ++pictures;
  };
  // Without a receiver object the call is direct, so measure runs on the thread that emits the
  // picture and its CPU readings belong to that thread.
  QObject::connect(&feed, &CamFeed::picture, measure);
  feed.start();
  feed.refreshNow();

  QEventLoop loop;
  QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
  loop.exec();
  feed.stop();
  // An alert of the loop's last turn has its telling still posted.
  QCoreApplication::sendPostedEvents();
  // Calls still on their way get their 2 s.
  QElapsedTimer drain;
  // The limit of 3 s leaves a second of slack beyond those 2 s.
  drain.start();
  while (notifier.pending() > 0 && drain.elapsed() < 3000)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);

  // Captures the count by value, so it must be made after the loop has ended. 30000000 ns over 10
  // pictures gives 3.000 ms, and no pictures give 0.000 instead of a division by zero.
  const auto perPicture = [pictures](qint64 ns) {
    return QString::number(pictures ? double(ns) / 1e6 / pictures : 0.0, 'f', 3);
  };
  bench::out() << "notifications " << delivered << Qt::endl;
  bench::out() << "cpu-ms-notify " << QString::number(double(notifyNs) / 1e6, 'f', 3) << Qt::endl;
  bench::out() << "cpu-ms-per-picture-detect " << perPicture(detectNs) << Qt::endl;
  bench::out() << "cpu-ms-per-picture-decode " << perPicture(decodeNs) << Qt::endl;
  bench::out() << "cpu-ms-per-picture-reduce " << perPicture(reduceNs) << Qt::endl;
  bench::out() << "cpu-ms-per-picture-sample " << perPicture(sampleNs) << Qt::endl;
  return 0;
}

// The pictures bench/alerts.sh serves: a still scene with fresh noise, then the
// same scene with a large new block.
int alertsScene(const QStringList& args) {
  if (args.size() != 1) return bench::badArgs(QStringLiteral("usage: alerts-scene DIR"));
  QDir dir(args.first());
  // Making "." creates the directory itself with any missing parents, and succeeds if it already
  // exists.
  if (!dir.mkpath(QStringLiteral(".")))
    return bench::badArgs(QStringLiteral("cannot make ") + args.first());
  ScenePictures scene(QSize(1280, 720));
  for (int i = 0; i < 10; ++i) {
    ScenePictures::Look look;
    // The quality climbs from 60 to 87 in steps of 3, so the still pictures differ in compression
    // too, although the scene stays the same.
    look.quality = 60 + i * 3;
    QFile still(dir.filePath(QStringLiteral("still-%1.jpg").arg(i)));
    if (!still.open(QIODevice::WriteOnly) || still.write(scene.jpeg(look)) < 0) return 1;
    // Reuses the look, so both pictures of a pair share one quality. The block covers 360 x 420 of
    // 1280 x 720 pixels, about 16% of the picture.
    look.blocks = {QRect(400, 200, 360, 420)};
    QFile block(dir.filePath(QStringLiteral("block-%1.jpg").arg(i)));
    if (!block.open(QIODevice::WriteOnly) || block.write(scene.jpeg(look)) < 0) return 1;
  }
  bench::out() << "pictures 20" << Qt::endl;
  return 0;
}

// Stands in for the desktop's notification daemon on the bench's private bus:
// takes every call and counts it.
class NotificationSink : public QObject {
  Q_OBJECT
  Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

 public:
  int calls = 0;

 public Q_SLOTS:
  // The parameter types form the D-Bus signature that callers must match, so changing one would
  // make their calls miss this slot. The running count doubles as the notification id, which
  // therefore starts at 1.
  uint Notify(const QString&, uint, const QString&, const QString&, const QString&,
              const QStringList&, const QVariantMap&, int) {
    return uint(++calls);
  }
};

// Any wrong shape of arguments leaves ok false, so it ends in the usage text just like a bad
// number.
int alertsSink(const QStringList& args) {
  bool ok = false;
  const double seconds =
      args.size() == 2 && args[0] == QLatin1String("--seconds") ? args[1].toDouble(&ok) : 0;
  if (!ok || seconds <= 0) return bench::badArgs(QStringLiteral("usage: alerts-sink --seconds S"));
  NotificationSink sink;
  QDBusConnection bus = QDBusConnection::sessionBus();
  // The object goes on the bus before the name is claimed, so a caller that sees the name also
  // finds the object. The ready line is printed only after both have succeeded, for a script to
  // wait on.
  if (!bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &sink,
                          QDBusConnection::ExportAllSlots) ||
      !bus.registerService(QStringLiteral("org.freedesktop.Notifications")))
    return bench::badArgs(QStringLiteral("cannot take org.freedesktop.Notifications"));
  bench::out() << "sink-ready" << Qt::endl;
  QEventLoop loop;
  QTimer::singleShot(int(seconds * 1000), &loop, &QEventLoop::quit);
  loop.exec();
  bench::out() << "sink-calls " << sink.calls << Qt::endl;
  return 0;
}

const BenchRegistrar registerAlerts("alerts", alerts);
const BenchRegistrar registerScene("alerts-scene", alertsScene);
const BenchRegistrar registerSink("alerts-sink", alertsSink);

}  // namespace

#include "alerts.moc"
