#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// Logins on HTTP: reading WWW-Authenticate challenges and answering them
// with Basic (RFC 7617) or Digest (RFC 7616, qop "auth").
namespace httpauth {

// One challenge as a server sent it. Parameter names are lower case.
struct Challenge {
  QString scheme;  // lower case: "basic", "digest", ...
  QString token68;
  QMap<QString, QString> params;
};

// Every challenge of the WWW-Authenticate values, in order. A value that does
// not follow the header's grammar yields nothing, so a server that garbles
// one line can still be answered through another.
QList<Challenge> parseChallenges(const QStringList& headerValues);

enum class Algorithm { Md5, Md5Sess, Sha256, Sha256Sess };

// The strongest challenge we can answer, with what answering it needs.
class Answer {
 public:
  // Digest SHA-256(-sess) > MD5(-sess) > Basic; nothing when no challenge is
  // one we can answer (unknown schemes, algorithms or qop, missing nonce).
  static std::optional<Answer> strongest(const QList<Challenge>& challenges);

  bool isBasic() const { return m_basic; }
  bool stale() const { return m_stale; }
  QString realm() const { return m_realm; }
  QString nonce() const { return m_nonce; }
  Algorithm algorithm() const { return m_algorithm; }

  // The Authorization header value for one request. Digest counts nc up by
  // one per call and takes a fresh client nonce from the source.
  QByteArray authorization(const QByteArray& method, const QByteArray& uri, const QString& user,
                           const QString& password);

  // Tests fix the client nonce; by default it is 16 random bytes in hex.
  void setCnonceSource(std::function<QByteArray()> source) { m_cnonceSource = std::move(source); }

 private:
  QByteArray hash(const QByteArray& data) const;

  bool m_basic = true;
  bool m_stale = false;
  bool m_qopAuth = false;
  Algorithm m_algorithm = Algorithm::Md5;
  QString m_realm;
  QString m_nonce;
  QString m_opaque;
  quint32 m_nc = 0;
  QByteArray m_sessionCnonce;  // -sess: fixed for the nonce's life
  QByteArray m_sessionHa1;
  std::function<QByteArray()> m_cnonceSource;
};

// The last answered challenge of each protection space (scheme, user, host and
// port) inside one run, so the next fetch answers at once instead of waiting
// for a 401 again. Fetches on several threads share it.
class AnswerCache {
 public:
  // The user is the one the cam's address names (empty for none).
  static QString key(bool tls, const QString& user, const QString& host, quint16 port);

  struct Entry {
    Answer answer;
    QString user;  // who logged in: the dialog may name another than the address
  };
  std::optional<Entry> entry(const QString& key) const;
  void store(const QString& key, const Answer& answer, const QString& user);
  void setUser(const QString& key, const QString& user);
  // The Authorization value for the next request of that space, counting its
  // nc on; empty when nothing is stored or `passwordFor` knows no password
  // for the entry's user, which then lands in *user.
  QByteArray authorize(const QString& key, const QByteArray& method, const QByteArray& uri,
                       const std::function<std::optional<QString>(const QString&)>& passwordFor,
                       QString* user = nullptr);
  void forget(const QString& key);
  void clear();

  // The one cache of this run.
  static AnswerCache& instance();

 private:
  mutable QMutex m_lock;
  QMap<QString, Entry> m_answers;
};

}  // namespace httpauth
