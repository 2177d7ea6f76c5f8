#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QTimer>

// Fetches one text page over HTTP/1.0 and hands back the whole reply, headers
// included, when it ends: "</html>" seen, the server closes, or three seconds
// pass without data.
class http : public QObject {
  Q_OBJECT
 public:
  explicit http(QObject* parent = nullptr);
  ~http() override;

  // Starts fetching the page at the address ("http://" optional, "host[:port]/path").
  void Retrieve(const QString& address);

  // The text with its markup tags removed; an unmatched "<" takes the next
  // character with it.
  static QString StripHTML(QString text);

  struct Address {
    QString host;
    quint16 port = 80;
    QString path;
  };
  // Where Retrieve connects and what it asks for.
  static Address parseAddress(const QString& address);

  bool quietTimerActive() const { return Timer1.isActive(); }

 Q_SIGNALS:
  void Finished(const QString& Data);
  void Status(const QString& Text);

 public Q_SLOTS:
  void sckMain_Connect();
  void sckMain_DataArrival();
  void sckMain_Close();
  void sckMain_Error(QAbstractSocket::SocketError error);
  void Timer1_Timer();

 private:
  void closeSocket();
  void finish();

  QTcpSocket sckMain;
  QTimer Timer1;
  QByteArray m_reply;
  Address m_target;
};
