#pragma once

#include <QDBusMessage>
#include <QObject>
#include <QPair>
#include <QQueue>
#include <QString>
#include <QStringList>

class QProcess;
class QTimer;

// Makes an image file the desktop background with the desktop's own tool. Tools run
// with a fixed argument list, never through a shell; their failures are ignored.
class DesktopBackground : public QObject {
  Q_OBJECT
 public:
  enum class Desktop { Gnome, Kde, Xfce, Other };

  // XDG_CURRENT_DESKTOP is a colon-separated list such as "ubuntu:GNOME".
  static Desktop detect(const QString& xdgCurrentDesktop);
  static Desktop current();

  // The plasmashell call that sets `file` on every desktop.
  static QDBusMessage kdeMessage(const QString& file);

  explicit DesktopBackground(QObject* parent = nullptr);
  ~DesktopBackground() override;

  // Starts setting the background; Finished follows, whether it worked or not.
  void start(const QString& file, Desktop desktop);

 Q_SIGNALS:
  void Finished();

 private:
  using Command = QPair<QString, QStringList>;

  void runNext();
  void onProcessEnded();
  void queueXfceKeys(const QByteArray& listing);

  QQueue<Command> m_commands;
  QProcess* m_process = nullptr;
  QTimer* m_watchdog = nullptr;
  QString m_file;
  bool m_listingXfce = false;
  bool m_finished = false;
};
