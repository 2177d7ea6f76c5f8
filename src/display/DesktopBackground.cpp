/*
 * Sets an image as the desktop background through the running desktop's own interface. start turns
 * the desktop kind into queued commands, runNext takes one off the queue and runs it, and
 * onProcessEnded goes back to runNext until the queue is empty, which raises Finished. Xfce first
 * lists its settings and queues further commands from the output; KDE skips the queue and sends
 * one D-Bus call. m_process is the one running tool and is null between tools.
 */
#include "display/DesktopBackground.h"

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTimer>
#include <QUrl>

namespace {

const QString kGsettings = QStringLiteral("gsettings");
const QString kXfconf = QStringLiteral("xfconf-query");
const QString kXfceChannel = QStringLiteral("xfce4-desktop");
// A desktop tool that hangs must not keep its process around for ever.
constexpr int kToolTimeoutMs = 10000;

QString fileUri(const QString& file) {
  return QUrl::fromLocalFile(file).toString(QUrl::FullyEncoded);
}

// The path as a JavaScript string literal, quotes and backslashes escaped.
QString jsString(const QString& text) {
  // QJsonDocument takes only an array or object at the top, so the text goes in as a one-item
  // array and mid drops the outer brackets: ["a"] leaves "a" with its quotes.
  const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(array.mid(1, array.size() - 2));
}

}  // namespace

DesktopBackground::Desktop DesktopBackground::detect(const QString& xdgCurrentDesktop) {
  const QStringList names = xdgCurrentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts);
  // The first known name wins: "ubuntu:GNOME" passes over UBUNTU and gives Gnome; an empty list
  // gives Other.
  for (const QString& raw : names) {
    const QString name = raw.trimmed().toUpper();
    if (name == QLatin1String("GNOME") || name == QLatin1String("UNITY")) return Desktop::Gnome;
    if (name == QLatin1String("KDE")) return Desktop::Kde;
    if (name == QLatin1String("XFCE")) return Desktop::Xfce;
  }
  return Desktop::Other;
}

DesktopBackground::Desktop DesktopBackground::current() {
  return detect(qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
}

QDBusMessage DesktopBackground::kdeMessage(const QString& file) {
  const QString script =
      QStringLiteral(
          "var all = desktops();\n"
          "for (var i = 0; i < all.length; i++) {\n"
          "  var d = all[i];\n"
          "  d.wallpaperPlugin = \"org.kde.image\";\n"
          "  d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];\n"
          "  d.writeConfig(\"Image\", %1);\n"
          "}\n")
          .arg(jsString(fileUri(file)));
  QDBusMessage message = QDBusMessage::createMethodCall(
      QStringLiteral("org.kde.plasmashell"), QStringLiteral("/PlasmaShell"),
      QStringLiteral("org.kde.PlasmaShell"), QStringLiteral("evaluateScript"));
  message << script;
  return message;
}

DesktopBackground::DesktopBackground(QObject* parent) : QObject(parent) {
  m_watchdog = new QTimer(this);
  m_watchdog->setSingleShot(true);
  connect(m_watchdog, &QTimer::timeout, this, [this] {
    // Killing the tool makes QProcess report finished, so the queue moves on as after a normal
    // end.
    if (m_process) m_process->kill();
  });
}

DesktopBackground::~DesktopBackground() {
  if (m_process) {
    // Disconnected first, or the kill would call onProcessEnded and start the next command during
    // destruction.
    m_process->disconnect(this);
    m_process->kill();
    m_process->waitForFinished(1000);
  }
}

void DesktopBackground::start(const QString& file, Desktop desktop) {
  m_file = file;
  m_finished = false;
  switch (desktop) {
    case Desktop::Gnome: {
      const QString uri = fileUri(file);
      const QString schema = QStringLiteral("org.gnome.desktop.background");
      m_commands.enqueue(
          {kGsettings, {QStringLiteral("set"), schema, QStringLiteral("picture-uri"), uri}});
      // Older GNOME has no dark key; that call simply fails.
      m_commands.enqueue(
          {kGsettings, {QStringLiteral("set"), schema, QStringLiteral("picture-uri-dark"), uri}});
      break;
    }
    case Desktop::Xfce:
      // The image keys are known only after this listing; the flag tells onProcessEnded to read
      // its output.
      m_listingXfce = true;
      m_commands.enqueue({kXfconf, {QStringLiteral("-c"), kXfceChannel, QStringLiteral("-l")}});
      break;
    case Desktop::Kde: {
      auto* watcher = new QDBusPendingCallWatcher(
          QDBusConnection::sessionBus().asyncCall(kdeMessage(file)), this);
      connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        watcher->deleteLater();
        m_finished = true;
        Q_EMIT Finished();
      });
      // Finished comes from the reply, error replies included, so runNext must not run and raise
      // it early.
      return;
    }
    case Desktop::Other:
      m_commands.enqueue({QStringLiteral("feh"), {QStringLiteral("--bg-scale"), file}});
      break;
  }
  runNext();
}

void DesktopBackground::runNext() {
  if (m_commands.isEmpty()) {
    if (!m_finished) {
      m_finished = true;
      Q_EMIT Finished();
    }
    return;
  }
  const Command command = m_commands.dequeue();
  m_process = new QProcess(this);
  m_process->setProgram(command.first);
  m_process->setArguments(command.second);
  m_process->setStandardInputFile(QProcess::nullDevice());
  connect(m_process, &QProcess::finished, this, &DesktopBackground::onProcessEnded);
  connect(m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
    // QProcess emits no finished signal when a start fails; after a crash or a kill it does, so
    // those are left to that signal.
    if (error == QProcess::FailedToStart) onProcessEnded();
  });
  m_watchdog->start(kToolTimeoutMs);
  m_process->start();
}

void DesktopBackground::onProcessEnded() {
  if (!m_process) return;
  m_watchdog->stop();
  QProcess* done = m_process;
  m_process = nullptr;
  // Cut off so no late signal from this process is taken for the end of the next one; deleteLater
  // keeps it readable below.
  done->disconnect(this);
  done->deleteLater();
  if (m_listingXfce) {
    m_listingXfce = false;
    // A failed listing queues nothing, and runNext then raises Finished.
    if (done->exitStatus() == QProcess::NormalExit && done->exitCode() == 0)
      queueXfceKeys(done->readAllStandardOutput());
  }
  runNext();
}

void DesktopBackground::queueXfceKeys(const QByteArray& listing) {
  const QList<QByteArray> lines = listing.split('\n');
  for (const QByteArray& line : lines) {
    const QString key = QString::fromUtf8(line.trimmed());
    // Keeps image keys alone: "/backdrop/screen0/monitor0/workspace0/last-image" gets a command,
    // "/backdrop/screen0/monitor0/workspace0/image-style" does not.
    if (!key.startsWith(QLatin1Char('/')) || !key.endsWith(QLatin1String("/last-image"))) continue;
    m_commands.enqueue({kXfconf,
                        {QStringLiteral("-c"), kXfceChannel, QStringLiteral("-p"), key,
                         QStringLiteral("-s"), m_file}});
  }
}
