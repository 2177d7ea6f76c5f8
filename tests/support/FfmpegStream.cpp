/*
 * Runs ffmpeg as an HTTP server for one client and follows its port through the kernel's socket
 * table instead of connecting to it. The constructor picks a port and launches ffmpeg without
 * waiting. ready() then waits for the start and the listening socket, and clientOpen() looks in
 * the same table for the client's side.
 */
#include "support/FfmpegStream.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTcpServer>

namespace {

// The rows of /proc/net/tcp: local address, remote address, state.
QList<QList<QByteArray>> tcpRows() {
  QList<QList<QByteArray>> rows;
  QFile tcp(QStringLiteral("/proc/net/tcp"));
  if (!tcp.open(QIODevice::ReadOnly)) return rows;
  for (const QByteArray& line : tcp.readAll().split('\n')) {
    const QList<QByteArray> f = line.simplified().split(' ');
    // The size test drops the empty piece after the last newline; the heading row passes but
    // matches no port.
    if (f.size() > 3) rows.append({f[1], f[2], f[3]});
  }
  return rows;
}

QByteArray portSuffix(quint16 port) {
  // Port 8080 gives ":1F90", the table's own form; the colon and the padding make the suffix match
  // the whole port.
  return ":" + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
}

// Listening, seen in /proc: a probe connection would use up ffmpeg's one client.
bool listening(quint16 port) {
  const QByteArray needle = portSuffix(port);
  for (const QList<QByteArray>& row : tcpRows())
    if (row[0].endsWith(needle) && row[2] == "0A") return true;
  return false;
}

}  // namespace

FfmpegStream::FfmpegStream(const QString& size, int rate) {
  const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
  // Leaves m_port at 0, by which ready() knows that nothing was started.
  if (ffmpeg.isEmpty()) return;
  {
    // The probe closes at the end of this block, which frees the port for ffmpeg.
    QTcpServer probe;
    if (probe.listen(QHostAddress::LocalHost, 0)) m_port = probe.serverPort();
  }
  m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  m_process.start(ffmpeg, {"-hide_banner", "-loglevel", "fatal", "-re", "-f", "lavfi", "-i",
                           QStringLiteral("testsrc=size=%1:rate=%2").arg(size).arg(rate), "-f",
                           "mpjpeg", "-content_type", "multipart/x-mixed-replace;boundary=ffmpeg",
                           "-listen", "1", QStringLiteral("http://%1").arg(url())});
}

FfmpegStream::~FfmpegStream() {
  if (m_process.state() == QProcess::NotRunning) return;
  m_process.kill();
  m_process.waitForFinished(5000);
}

bool FfmpegStream::ready(QString* why) {
  if (m_port == 0 || !m_process.waitForStarted(5000)) {
    *why = QStringLiteral("ffmpeg is not installed or did not start");
    return false;
  }
  const QDeadlineTimer deadline(15000);
  while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
    if (listening(m_port)) return true;
    // A 50 ms pause that ends early if ffmpeg exits, and lets QProcess update state() without an
    // event loop.
    m_process.waitForFinished(50);
  }
  *why = QStringLiteral("ffmpeg did not listen on port %1").arg(m_port);
  return false;
}

bool FfmpegStream::clientOpen() const {
  // A client's end that has not closed is established, or in close-wait once
  // ffmpeg has closed its own.
  const QByteArray needle = portSuffix(m_port);
  // The client's row has ffmpeg's port as its remote address; ffmpeg's own row has it as the local
  // one.
  for (const QList<QByteArray>& row : tcpRows())
    if (row[1].endsWith(needle) && (row[2] == "01" || row[2] == "08")) return true;
  return false;
}
