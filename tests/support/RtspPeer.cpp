/*
 * Starts a Python RTSP server script as a child process and learns its port from the first line it
 * prints. start() blocks until that line arrives, the script exits or 20 seconds pass, and hands
 * out a peer only when the port line came. The peer owns the process, so destroying it kills the
 * server.
 */
#include "support/RtspPeer.h"

#include <QDeadlineTimer>
#include <QFileInfo>

std::unique_ptr<RtspPeer> RtspPeer::start(const QString& kind, const QStringList& options,
                                          QString* why) {
  // Debian's python, which has GStreamer's bindings.
  const QString python = QStringLiteral("/usr/bin/python3");
  // The environment variable must name the folder that holds support/; if it is unset, the path
  // becomes /support/rtsp_server.py.
  const QString script = QString::fromLocal8Bit(qgetenv("OVISTO_TEST_SOURCE")) +
                         QStringLiteral("/support/rtsp_server.py");
  if (!QFileInfo::exists(python) || !QFileInfo::exists(script)) {
    *why = QStringLiteral("no %1 or %2").arg(python, script);
    return nullptr;
  }
  // The constructor is private, so std::make_unique cannot be used. From here on an early return
  // destroys the peer and with it the script.
  std::unique_ptr<RtspPeer> peer(new RtspPeer);
  // Kept apart so that warnings cannot mix with the port line, and can be quoted if the start
  // fails.
  peer->m_process.setProcessChannelMode(QProcess::SeparateChannels);
  peer->m_process.setReadChannel(QProcess::StandardOutput);
  peer->m_process.start(python, QStringList{script, kind} + options);
  const QDeadlineTimer deadline(20000);
  QByteArray line;
  while (!deadline.hasExpired() && peer->m_process.state() != QProcess::NotRunning) {
    if (peer->m_process.canReadLine() || peer->m_process.waitForReadyRead(100)) {
      // Output may arrive in pieces; wait on until a whole line is there.
      if (!peer->m_process.canReadLine()) continue;
      line = peer->m_process.readLine().trimmed();
      break;
    }
  }
  // The line is still empty here after a timeout or an early exit.
  if (!line.startsWith("PORT ")) {
    *why = QStringLiteral("rtsp_server.py %1 did not start: %2")
               .arg(kind, QString::fromLocal8Bit(peer->m_process.readAllStandardError()));
    return nullptr;
  }
  // "PORT 8554" gives 8554.
  peer->m_port = quint16(line.mid(5).toUInt());
  return peer;
}

RtspPeer::~RtspPeer() {
  if (m_process.state() == QProcess::NotRunning) return;
  m_process.kill();
  m_process.waitForFinished(5000);
}

QString RtspPeer::url(const QString& user) const {
  const QString login = user.isEmpty() ? QString() : user + QLatin1Char('@');
  return QStringLiteral("rtsp://") + login + QStringLiteral("127.0.0.1:%1/live").arg(m_port);
}
