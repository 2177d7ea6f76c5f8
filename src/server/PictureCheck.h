#pragma once

#include <QByteArrayView>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

// Whether a submitted address really answers with a picture.
class PictureCheck {
 public:
  virtual ~PictureCheck() = default;
  // Calls done exactly once, later, with an empty text and the picture, or
  // else a short reason (for the operator, never for the sender).
  using Done = std::function<void(const QString& refusal, const QByteArray& picture)>;
  virtual void check(const QString& url, Done done) = 0;
};

// Fetches the address once with the viewer's own fetch engine and looks at
// the first bytes of what it got. The host is resolved first and refused
// when any of its addresses lies in a loopback, private, link-local,
// unique-local, multicast, unspecified or reserved range, unless private
// networks are allowed; every redirect's target goes through the same gate.
class FetchPictureCheck : public QObject, public PictureCheck {
 public:
  // Empty when the check may connect to these addresses of a host, else why not.
  using Gate = std::function<QString(const QList<QHostAddress>& addresses)>;
  explicit FetchPictureCheck(int timeoutMs = 10000, bool allowPrivate = false,
                             QObject* parent = nullptr);
  FetchPictureCheck(int timeoutMs, Gate gate, QObject* parent = nullptr);
  void check(const QString& url, Done done) override;

  // JPEG, GIF, PNG, BMP or WebP by its first bytes.
  static bool looksLikePicture(QByteArrayView head);
  // Empty when the check may connect to these addresses of a host.
  static QString gateRefusal(const QList<QHostAddress>& addresses, bool allowPrivate);

 private:
  int m_timeoutMs;
  Gate m_gate;
};
