#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A private session bus: Debian's dbus-daemon --session, listening in a
// scratch folder, for as long as the object lives.
class DbusSession {
 public:
  DbusSession() = default;
  ~DbusSession();
  DbusSession(const DbusSession&) = delete;
  DbusSession& operator=(const DbusSession&) = delete;

  // False (with the reason in error()) when dbus-daemon is missing or will not start.
  bool start();
  QString error() const { return m_error; }
  QString address() const { return m_address; }

 private:
  QTemporaryDir m_dir;
  QProcess m_process;
  QString m_address;
  QString m_error;
};
