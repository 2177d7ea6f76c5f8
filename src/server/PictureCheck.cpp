#include "server/PictureCheck.h"

#include <QHostInfo>

#include "net/CamFetch.h"
#include "server/AddressClass.h"
#include "server/SearchWords.h"

struct FetchPictureCheck::Run {
  std::function<void(const QString&)> done;
  int redirects = 0;
  bool answered = false;
  void answer(const QString& refusal) {
    if (answered) return;
    answered = true;
    done(refusal);
  }
};

FetchPictureCheck::FetchPictureCheck(int timeoutMs, bool allowPrivate, QObject* parent)
    : FetchPictureCheck(
          timeoutMs,
          [allowPrivate](const QList<QHostAddress>& a) { return gateRefusal(a, allowPrivate); },
          parent) {}

FetchPictureCheck::FetchPictureCheck(int timeoutMs, Gate gate, QObject* parent)
    : QObject(parent), m_timeoutMs(timeoutMs), m_gate(std::move(gate)) {}

bool FetchPictureCheck::looksLikePicture(QByteArrayView h) {
  return h.startsWith("\xFF\xD8\xFF") || h.startsWith("GIF87a") || h.startsWith("GIF89a") ||
         h.startsWith("\x89PNG\r\n\x1A\n") || h.startsWith("BM") ||
         (h.startsWith("RIFF") && h.size() >= 12 && h.sliced(8, 4) == "WEBP");
}

QString FetchPictureCheck::gateRefusal(const QList<QHostAddress>& addresses, bool allowPrivate) {
  if (addresses.isEmpty()) return QStringLiteral("the host has no address");
  for (const QHostAddress& a : addresses) {
    const addressclass::Kind kind = addressclass::classify(a);
    if (kind == addressclass::Kind::Public) continue;
    // A LAN directory may check cams on its own networks, never on the
    // server itself or in the ranges nobody's cam lives in.
    if (allowPrivate &&
        (kind == addressclass::Kind::Private || kind == addressclass::Kind::LinkLocal ||
         kind == addressclass::Kind::UniqueLocal || kind == addressclass::Kind::Loopback))
      continue;
    return QStringLiteral("the address %1 is %2").arg(a.toString(), addressclass::name(kind));
  }
  return QString();
}

void FetchPictureCheck::check(const QString& url, std::function<void(const QString&)> done) {
  auto run = std::make_shared<Run>();
  run->done = std::move(done);
  // The engine takes the address as the viewer holds it: without "http://".
  gate(run, url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ? url.mid(7) : url);
}

void FetchPictureCheck::gate(const std::shared_ptr<Run>& run, const QString& urlField) {
  const QString host = searchwords::host(urlField);
  if (host.isEmpty()) return run->answer(QStringLiteral("the address has no host"));
  if (const auto literal = addressclass::parseLiteral(host)) {
    const QString refusal = m_gate({*literal});
    if (!refusal.isEmpty()) return run->answer(refusal);
    // The engine is given the address in its plain spelling.
    QString plain = urlField;
    const qsizetype at = plain.indexOf(host);
    const QString spelled = literal->protocol() == QAbstractSocket::IPv6Protocol
                                ? QLatin1Char('[') + literal->toString() + QLatin1Char(']')
                                : literal->toString();
    const bool bracketed = at > 0 && plain.at(at - 1) == QLatin1Char('[');
    plain.replace(bracketed ? at - 1 : at, host.size() + (bracketed ? 2 : 0), spelled);
    return fetch(run, plain);
  }
  QHostInfo::lookupHost(host, this, [this, run, urlField](const QHostInfo& info) {
    if (info.error() != QHostInfo::NoError)
      return run->answer(QStringLiteral("the host name does not resolve"));
    const QString refusal = m_gate(info.addresses());
    if (!refusal.isEmpty()) return run->answer(refusal);
    fetch(run, urlField);
  });
}

void FetchPictureCheck::fetch(const std::shared_ptr<Run>& run, const QString& urlField) {
  auto* fetch = new CamFetch(this);
  fetch->setSilenceMs(m_timeoutMs);
  fetch->setDeadlineMs(m_timeoutMs);
  auto answer = [fetch, run](const QString& refusal) {
    fetch->abort();
    fetch->deleteLater();
    run->answer(refusal);
  };
  // A stream's first part is enough.
  connect(fetch, &CamFetch::picture, this, [answer](const QByteArray& encoded) {
    answer(looksLikePicture(encoded)
               ? QString()
               : QStringLiteral("the address does not answer with a picture"));
  });
  connect(fetch, &CamFetch::failed, this, [answer](const QString&, const QString& why) {
    answer(QStringLiteral("the address could not be fetched (%1)")
               .arg(why.isEmpty() ? QStringLiteral("bad address") : why));
  });
  connect(fetch, &CamFetch::notModified, this,
          [answer] { answer(QStringLiteral("the address does not answer with a picture")); });
  connect(fetch, &CamFetch::finished, this,
          [answer] { answer(QStringLiteral("the address does not answer with a picture")); });
  // A redirect's target goes through the gate before anything connects to it.
  connect(fetch, &CamFetch::redirected, this, [this, fetch, run](const QString& next) {
    fetch->abort();
    fetch->deleteLater();
    if (++run->redirects > kMaxRedirects)
      return run->answer(QStringLiteral("the address could not be fetched (Too many redirects)"));
    gate(run, next);
  });
  CamFetch::Request request;
  request.urlField = urlField;
  request.newOnly = false;
  request.stream = true;
  fetch->start(request);
}
