/*
 * Sends each alert as an asynchronous Notify call and sorts out the answer later. notify() builds
 * the call with a small picture attached, and a watcher passes the reply to onReply(), which
 * either stores the alert under the id the service gave or reports why it was not taken. That
 * stored id is what links a later click or close signal back to its alert, so m_shown and m_order
 * have to change together.
 */
#include "alerts/DesktopNotifier.h"

#include <QBuffer>
#include <QDBusArgument>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QImage>
#include <QImageReader>
#include <QTimer>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");
// Notifications the user may still click; older ones are forgotten.
constexpr int kRemembered = 32;

// Empty or undecodable bytes end as a null image, and notify() then leaves the picture hint out.
QImage scaledPicture(const QByteArray& encoded) {
  if (encoded.isEmpty()) return {};
  QByteArray bytes = encoded;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  const QSize full = reader.size();
  // Scaling is set before read(), so the reader delivers the small size itself. A picture of 640
  // by 480 becomes 128 by 96; one of 2000 by 10 would round down to a height of 0, which
  // expandedTo lifts to 1.
  if (full.isValid() &&
      (full.width() > DesktopNotifier::kImageSide || full.height() > DesktopNotifier::kImageSide))
    reader.setScaledSize(
        full.scaled(DesktopNotifier::kImageSide, DesktopNotifier::kImageSide, Qt::KeepAspectRatio)
            .expandedTo(QSize(1, 1)));
  return reader.read().convertToFormat(QImage::Format_RGB888);
}

// The image-data hint: (iiibiiay) width, height, row stride, alpha, bits per
// sample, channels, the rows.
QVariant imageHint(const QImage& image) {
  QDBusArgument arg;
  arg.beginStructure();
  // The stride is sent apart from the width because QImage pads rows to 4 bytes: 127 pixels take
  // 381 bytes but a row holds 384. The constants false, 8 and 3 describe Format_RGB888 and must
  // change with it.
  arg << image.width() << image.height() << int(image.bytesPerLine()) << false << 8 << 3
      << QByteArray(reinterpret_cast<const char*>(image.constBits()), int(image.sizeInBytes()));
  arg.endStructure();
  return QVariant::fromValue(arg);
}

QString timeOf(const QDateTime& when) {
  return when.toLocalTime().toString(QStringLiteral("HH:mm:ss"));
}

}  // namespace

DesktopNotifier::DesktopNotifier(const QDBusConnection& bus, QObject* parent)
    : QObject(parent), m_bus(bus) {
  if (!m_bus.isConnected()) return;
  m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                SLOT(onActionInvoked(uint, QString)));
  m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                SLOT(onClosed(uint, uint)));
}

QString DesktopNotifier::bodyOf(const Alert& alert) {
  switch (alert.kind) {
    case Alert::Kind::Down:
      return tr("No picture since %1: %2")
          .arg(timeOf(alert.since.isValid() ? alert.since : alert.when), alert.error);
    case Alert::Kind::Back:
      return tr("Back at %1").arg(timeOf(alert.when));
    case Alert::Kind::Change:
      break;
  }
  return tr("Change seen at %1").arg(timeOf(alert.when));
}

void DesktopNotifier::notify(const Alert& alert) {
  if (!m_bus.isConnected()) {
    // Told after the caller's own work, as a bus would tell it.
    QTimer::singleShot(0, this, [this, alert] { Q_EMIT undelivered(alert, Failure::NoBus); });
    return;
  }
  QVariantMap hints;
  const QImage picture = scaledPicture(alert.picture);
  if (!picture.isNull()) hints.insert(QStringLiteral("image-data"), imageHint(picture));
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
  // Id 0 asks for a new notification instead of replacing one, and the timeout of -1 leaves its
  // duration to the service.
  call << QStringLiteral("Ovisto") << uint(0) << QString() << alert.camName << bodyOf(alert)
       << QStringList{kDefaultAction, tr("Show")} << hints << int(-1);
  ++m_pending;
  auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kCallLimitMs), this);
  // The lambda holds its own copy of the alert, since the caller's may be gone when the reply
  // comes.
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, watcher, alert] { onReply(watcher, alert); });
}

void DesktopNotifier::onReply(QDBusPendingCallWatcher* watcher, const Alert& alert) {
  watcher->deleteLater();
  --m_pending;
  const QDBusPendingReply<uint> reply = *watcher;
  if (reply.isError()) {
    const QDBusError::ErrorType type = reply.error().type();
    // An error that is neither a missing service nor a timeout counts as Refused.
    const Failure why =
        type == QDBusError::ServiceUnknown ? Failure::NoService
        : type == QDBusError::NoReply || type == QDBusError::Timeout || type == QDBusError::TimedOut
            ? Failure::TimedOut
            : Failure::Refused;
    Q_EMIT undelivered(alert, why);
    return;
  }
  const uint id = reply.value();
  m_shown.insert(id, alert);
  // Once the 33rd id is appended, the oldest one and its alert are dropped.
  m_order.append(id);
  while (m_order.size() > kRemembered) m_shown.remove(m_order.takeFirst());
  Q_EMIT delivered(alert);
}

void DesktopNotifier::onActionInvoked(uint id, const QString& action) {
  if (action != kDefaultAction) return;
  // An id that was never stored here, or has been forgotten, is ignored.
  const auto it = m_shown.constFind(id);
  if (it == m_shown.constEnd()) return;
  Q_EMIT opened(*it);
}

void DesktopNotifier::onClosed(uint id, uint) {
  if (m_shown.remove(id)) m_order.removeOne(id);
}
