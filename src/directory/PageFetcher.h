#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>

#include "net/HttpExchange.h"

// Fetches one text page over HTTP/1.0 and hands back the whole reply, headers
// included, when it ends: "</html>" seen, the server closes, or three seconds
// pass without data. A server that says nothing for ten seconds, or a reply
// past 16 MiB, ends it with an error instead.
class PageFetcher : public QObject {
  Q_OBJECT
 public:
  explicit PageFetcher(QObject* parent = nullptr);
  ~PageFetcher() override;

  // Starts fetching the page at the address ("http://" optional, "host[:port]/path").
  void Retrieve(const QString& address);

  // The text with its markup tags removed; an unmatched "<" takes the next
  // character with it.
  static QString StripHTML(const QString& text);

  struct Address {
    QString host;
    quint16 port = 80;
    QString path;
  };
  // Where Retrieve connects and what it asks for.
  static Address parseAddress(const QString& address);

  static constexpr qint64 kMaxReply = 16 * 1024 * 1024;

  // The three seconds after data that end the page.
  bool quietTimerActive() const;

 Q_SIGNALS:
  void Finished(const QString& Data);
  void Status(const QString& Text);

 public Q_SLOTS:
  void sckMain_Connect();
  void sckMain_DataArrival(const QByteArray& chunk);
  void sckMain_Close(HttpExchange::End how);
  void sckMain_Error(HttpExchange::Failure failure, const QString& description);
  void Timer1_Timer();

 private:
  void finish();

  HttpExchange sckMain;
  QTimer& Timer1;       // the exchange's silence timer
  QTimer m_afterError;  // a socket error still hands on what had arrived
  QByteArray m_reply;
  Address m_target;
};
