#include "server/PictureCheck.h"

#include "net/CamFetch.h"
#include "server/AddressClass.h"
#include "server/SearchWords.h"

namespace {

// What the log says of a failed fetch; socket wording stays out of it.
QString reasonFor(const FetchError& error) {
  using Kind = FetchError::Kind;
  switch (error.kind) {
    case Kind::TimedOut:
      return QStringLiteral("Timed out");
    case Kind::ConnectionRefused:
      return QStringLiteral("Connection refused");
    case Kind::HostNotFound:
      return QStringLiteral("Host not found");
    case Kind::NotFound:
      return QStringLiteral("File not found");
    case Kind::LoginRefused:
    case Kind::LoginNotSupported:
      return QStringLiteral("Login needed");
    case Kind::PictureTooLarge:
      return QStringLiteral("Picture too large");
    case Kind::TooManyRedirects:
      return QStringLiteral("Too many redirects");
    case Kind::NoHostName:
    case Kind::InvalidPort:
    case Kind::UnsupportedScheme:
    case Kind::TlsNotAvailable:
    case Kind::AddressRefused:
      return QStringLiteral("bad address");
    default:
      return QStringLiteral("Bad reply");
  }
}

}  // namespace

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
    // A LAN directory may check cams on its own networks, never in the
    // ranges nobody's cam lives in.
    if (allowPrivate &&
        (kind == addressclass::Kind::Private || kind == addressclass::Kind::LinkLocal ||
         kind == addressclass::Kind::UniqueLocal || kind == addressclass::Kind::Loopback))
      continue;
    return QStringLiteral("the address %1 is %2").arg(a.toString(), addressclass::name(kind));
  }
  return QString();
}

void FetchPictureCheck::check(const QString& url, Done done) {
  auto* fetch = new CamFetch(this);
  fetch->setSilenceMs(m_timeoutMs);
  fetch->setDeadlineMs(m_timeoutMs);
  auto answered = std::make_shared<bool>(false);
  auto gateSays = std::make_shared<QString>();  // why the policy refused a hop
  auto answer = [fetch, done = std::move(done), answered](const QString& refusal,
                                                          const QByteArray& picture = {}) {
    if (*answered) return;
    *answered = true;
    fetch->abort();
    fetch->deleteLater();
    done(refusal, picture);
  };
  // A stream's first part is enough.
  connect(fetch, &CamFetch::picture, this, [answer](const QByteArray& encoded) {
    if (looksLikePicture(encoded)) return answer(QString(), encoded);
    answer(QStringLiteral("the address does not answer with a picture"));
  });
  connect(fetch, &CamFetch::failed, this, [answer, gateSays](const FetchError& error) {
    if (error.kind == FetchError::Kind::AddressRefused && !gateSays->isEmpty())
      return answer(*gateSays);
    answer(QStringLiteral("the address could not be fetched (%1)").arg(reasonFor(error)));
  });
  connect(fetch, &CamFetch::notModified, this,
          [answer] { answer(QStringLiteral("the address does not answer with a picture")); });
  connect(fetch, &CamFetch::finished, this,
          [answer] { answer(QStringLiteral("the address does not answer with a picture")); });
  CamFetch::Request request;
  // The engine takes the address as the viewer holds it: without "http://".
  request.urlField =
      url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ? url.mid(7) : url;
  request.newOnly = false;
  request.stream = true;
  // Every hop, redirects included, connects to the very address judged
  // here, so a name that changes its answer meanwhile gains nothing.
  request.pickAddress = [gate = m_gate, gateSays](
                            const QString& host,
                            const QList<QHostAddress>& resolved) -> std::optional<QHostAddress> {
    QList<QHostAddress> judged = resolved;
    // The host as written counts too, whatever the resolver made of it.
    if (const auto literal = addressclass::parseLiteral(host)) judged.prepend(*literal);
    *gateSays = gate(judged);
    if (!gateSays->isEmpty()) return std::nullopt;
    return resolved.isEmpty() ? std::optional<QHostAddress>() : resolved.first();
  };
  fetch->start(request);
}
