/*
 * Fetches a submitted address once through CamFetch and turns the first outcome into one call of
 * the caller's function. Each check makes its own fetch object, and its picture, failed,
 * notModified and finished signals all lead into one shared answer function, which ends the fetch
 * and lets later signals pass without effect.
 */
#include "server/PictureCheck.h"

#include <memory>

#include "net/CamFetch.h"

FetchPictureCheck::FetchPictureCheck(int timeoutMs, QObject* parent)
    : QObject(parent), m_timeoutMs(timeoutMs) {}

bool FetchPictureCheck::looksLikePicture(QByteArrayView h) {
  // WebP shares its "RIFF" start with other formats, so the type name at bytes 8 to 11 must match
  // too. The size test comes first, because sliced(8, 4) needs at least 12 bytes.
  return h.startsWith("\xFF\xD8\xFF") || h.startsWith("GIF87a") || h.startsWith("GIF89a") ||
         h.startsWith("\x89PNG\r\n\x1A\n") || h.startsWith("BM") ||
         (h.startsWith("RIFF") && h.size() >= 12 && h.sliced(8, 4) == "WEBP");
}

namespace {

// What a submitter is told; socket wording and display texts stay out of replies.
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

void FetchPictureCheck::check(const QString& url, std::function<void(const QString&)> done) {
  auto* fetch = new CamFetch(this);
  fetch->setSilenceMs(m_timeoutMs);
  fetch->setDeadlineMs(m_timeoutMs);
  // Each connection below holds its own copy of answer, so the flag lives behind a shared pointer:
  // once one copy has answered, the others see it and return.
  auto answered = std::make_shared<bool>(false);
  auto answer = [fetch, done = std::move(done), answered](const QString& refusal) {
    if (*answered) return;
    *answered = true;
    // The flag is already set here, so a signal raised during the abort cannot answer a second
    // time. The fetch may be the sender of the signal being handled, hence deleteLater and not a
    // direct delete.
    fetch->abort();
    fetch->deleteLater();
    done(refusal);
  };
  // A stream's first part is enough.
  connect(fetch, &CamFetch::picture, this, [answer](const QByteArray& encoded) {
    answer(looksLikePicture(encoded)
               ? QString()
               : QStringLiteral("the address does not answer with a picture"));
  });
  connect(fetch, &CamFetch::failed, this, [answer](const FetchError& error) {
    answer(QStringLiteral("the address could not be fetched (%1)").arg(reasonFor(error)));
  });
  connect(fetch, &CamFetch::notModified, this,
          [answer] { answer(QStringLiteral("the address does not answer with a picture")); });
  // Reached without an earlier picture or failure, the end of the fetch counts as a refusal.
  connect(fetch, &CamFetch::finished, this,
          [answer] { answer(QStringLiteral("the address does not answer with a picture")); });
  CamFetch::Request request;
  // The engine takes the address as the viewer holds it: without "http://".
  request.urlField =
      url.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ? url.mid(7) : url;
  request.newOnly = false;
  request.stream = true;
  fetch->start(request);
}
