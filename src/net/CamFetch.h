#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

#include "net/CamAddress.h"
#include "net/HttpExchange.h"

class QTimer;
class ReplyParser;

// One fetch of one URL field, with no widget: connects, follows redirects,
// reads the reply and reports everything by signals. It does not decode the
// picture.
class CamFetch : public QObject {
  Q_OBJECT
 public:
  struct Request {
    QString urlField;  // "[https://]host[:port][/path][\x01extra header]" as WebCam's Url holds it
    QString lastModified;  // sent as "if-Modified-Since: " when newOnly and not empty
    bool newOnly = true;
    bool stream = false;  // keep a multipart/x-mixed-replace reply open, one picture() per part
    // Asked for the date of a redirect's target, by its history address; none when unset.
    std::function<QString(const QString& historyAddress)> lastModifiedFor;
  };
  explicit CamFetch(QObject* parent = nullptr);
  ~CamFetch() override;

  void start(const Request& request);  // ends a running fetch first, quietly
  void abort();                        // quiet: emits nothing more for the running fetch
  bool isRunning() const { return m_running; }
  qint64 received() const;     // body bytes of the current or last fetch
  void setSilenceMs(int ms);   // 10 s by default; tests shorten it
  void setDeadlineMs(int ms);  // 60 s by default

  // The silence timer of the running fetch, and its expiry run by hand.
  QTimer* silenceTimer() { return m_exchange.silenceTimer(); }
  void silenceElapsed() { m_exchange.silenceElapsed(); }

  static constexpr int kMaxRedirects = 10;

 Q_SIGNALS:
  // Exact status-line texts, two leading spaces included: "  Connecting to host",
  // "  Connected!", "  Getting Image [P% of Kkb]", ...
  void statusText(const QString& text);
  void progress(qint64 received, qint64 total);  // total < 0 when unknown
  // A whole body (or, streaming, one whole part). address: the history address
  // (scheme prefix + host[:port-less] + path) of the final target after redirects;
  // eventAddress: what ImageChange carries (with scheme, and ":port" when not the default).
  void picture(const QByteArray& encoded, const QString& address, const QString& eventAddress,
               const QString& lastModified);
  void notModified();  // 304
  // statusText as shown ("  Error: Timed out."), eventText as the Error event carries it
  // ("Timed out"); eventText is empty for a fetch that could not start.
  void failed(const QString& statusText, const QString& eventText);
  void finished();  // once per start(), always last (not after abort())
  // A redirect is being followed; urlField is the new target (no extra header).
  void redirected(const QString& urlField);
  // Every raw chunk of the reply, as it arrived.
  void chunkReceived(const QByteArray& chunk);

 private:
  void hop(const QString& urlField, const QString& lastModified);
  void onConnected();
  void onReceived(const QByteArray& chunk);
  void onEnded(HttpExchange::End how);
  void onFailed(HttpExchange::Failure failure, const QString& description);
  void fail(const QString& status, const QString& event);
  void follow();
  void deliverParts();
  void end();

  HttpExchange m_exchange;
  std::unique_ptr<ReplyParser> m_parser;
  Request m_request;
  CamAddress m_address;
  QElapsedTimer m_sinceStart;
  int m_silenceMs = 10000;
  int m_deadlineMs = 60000;
  int m_redirects = 0;
  bool m_running = false;
  bool m_delivered = false;  // streaming: a part has been shown
  quint64 m_generation = 0;  // changes when a fetch is started or dropped
};
