/*
 * Runs a private dbus-daemon as a child process: start() launches it and reads the address it
 * prints, and the destructor ends it.
 */
#include "support/DbusSession.h"

#include <QStandardPaths>

DbusSession::~DbusSession() {
  if (m_process.state() != QProcess::NotRunning) {
    m_process.terminate();
    // Kills only after five seconds without an exit; the wait below then lets the killed process
    // end before the members are destroyed.
    if (!m_process.waitForFinished(5000)) m_process.kill();
    m_process.waitForFinished(5000);
  }
}

bool DbusSession::start() {
  const QString binary = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
  if (binary.isEmpty()) {
    m_error = QStringLiteral("dbus-daemon is not installed (Debian package dbus-daemon)");
    return false;
  }
  if (!m_dir.isValid()) {
    m_error = QStringLiteral("no scratch folder");
    return false;
  }
  m_process.setProgram(binary);
  // With --nofork the daemon stays the process that m_process started, so the destructor stops the
  // right one.
  m_process.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"),
                          QStringLiteral("--print-address=1"),
                          QStringLiteral("--address=unix:dir=") + m_dir.path()});
  m_process.setStandardInputFile(QProcess::nullDevice());
  m_process.start();
  if (!m_process.waitForStarted(10000)) {
    m_error = QStringLiteral("dbus-daemon did not start: ") + m_process.errorString();
    return false;
  }
  // One read may bring only part of the line, so this repeats until a whole one is there; the ten
  // seconds apply to each wait.
  while (!m_process.canReadLine()) {
    if (!m_process.waitForReadyRead(10000)) {
      m_error = QStringLiteral("dbus-daemon printed no address: ") +
                QString::fromLocal8Bit(m_process.readAllStandardError());
      return false;
    }
  }
  m_address = QString::fromLocal8Bit(m_process.readLine()).trimmed();
  return !m_address.isEmpty();
}
