#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "common/UserInfo.h"
#include "net/CamAddress.h"
#include "net/FetchError.h"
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
    // When set, every hop resolves its host first and connects to exactly the
    // address this returns; none fails the fetch with Kind::AddressRefused.
    // The Host header and the TLS peer name stay the host name.
    std::function<std::optional<QHostAddress>(const QString& host,
                                              const QList<QHostAddress>& resolved)>
        pickAddress;
  };
  // A server asks for a login the fetch cannot answer from what it knows.
  struct LoginRequest {
    QString host;  // host, with ":port" when not the scheme's default
    QString realm;
    QString user;            // the user known so far, or empty
    bool plainText = false;  // Basic without TLS: the password goes out unencrypted
    bool retry = false;      // the last password was refused
  };
  explicit CamFetch(QObject* parent = nullptr);
  ~CamFetch() override;

  void start(const Request& request);  // ends a running fetch first, quietly
  void abort();                        // quiet: emits nothing more for the running fetch
  bool isRunning() const { return m_running; }
  // The reply is a multipart stream read part after part (Request::stream).
  bool isLive() const;
  qint64 received() const;     // body bytes of the current or last fetch
  void setSilenceMs(int ms);   // 10 s by default; tests shorten it
  void setDeadlineMs(int ms);  // 60 s by default
  int deadlineMs() const { return m_deadlineMs; }

  // The silence timer of the running fetch, and its expiry run by hand.
  QTimer* silenceTimer() { return m_exchange.silenceTimer(); }
  void silenceElapsed() { m_exchange.silenceElapsed(); }

  // Answers loginNeeded(): the same request goes again with the login. The
  // password is kept for this run, and in the keyring when `remember`.
  void provideLogin(const QString& user, const QString& password, bool remember);
  // Answers loginNeeded(): the fetch fails with FetchError::Kind::LoginRefused.
  void cancelLogin();
  bool awaitingLogin() const { return m_awaitingLogin; }

  static constexpr int kMaxRedirects = 10;
  // One part of a live stream; more ends it with FetchError::Kind::PictureTooLarge.
  static constexpr qint64 kMaxPart = 16 * 1024 * 1024;
  // Requests with a login in one fetch, so a server that refuses forever is asked twice.
  static constexpr int kMaxLoginAttempts = 2;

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
  // The fetch came to nothing; fetchErrorStatusText() and fetchErrorEventText() word it.
  void failed(const FetchError& error);
  void finished();  // once per start(), always last (not after abort())
  // A redirect is being followed; urlField is the new target (no extra header).
  void redirected(const QString& urlField);
  // Every raw chunk of the reply, as it arrived.
  void chunkReceived(const QByteArray& chunk);
  // Nothing runs until provideLogin() or cancelLogin() answers. With no
  // receiver the fetch ends at once with "  Error: Login refused.".
  void loginNeeded(const CamFetch::LoginRequest& request);

 private:
  void hop(const QString& urlField, const QString& lastModified);
  // Asks the address policy, then connects where it says.
  void lookUp(const HttpExchange::Target& target, const QByteArray& request,
              const HttpExchange::Rules& rules);
  void connectVia(const QString& host, const QList<QHostAddress>& resolved,
                  HttpExchange::Target target, const QByteArray& request,
                  HttpExchange::Rules rules);
  void dropLookup();
  void onConnected();
  void onReceived(const QByteArray& chunk);
  void onEnded(HttpExchange::End how);
  void onFailed(HttpExchange::Failure failure, const QString& description);
  void fail(FetchError::Kind kind, const QString& detail = {});
  void follow();
  void deliverParts();
  void end();
  void onUnauthorized();

  void askLogin(bool retry);
  void resend() { hop(m_hopField, m_hopDate); }
  // The cache's name for this target's logins, by the user its address names.
  QString spaceKey() const;
  userinfo::Key loginKey(const QString& user) const;
  std::optional<QString> passwordFor(const QString& user) const;

  HttpExchange m_exchange;
  QTimer* m_lookupDeadline;  // the deadline while the host is being resolved
  int m_lookupId = -1;       // of the running host lookup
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
  QString m_hopField;        // the running request's target and date, for a resend
  QString m_hopDate;
  int m_loginAttempts = 0;
  bool m_credentialed = false;  // the running request carried a login
  bool m_awaitingLogin = false;
};
