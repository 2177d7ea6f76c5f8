#include "server/PictureCheck.h"

#include <memory>

#include "net/CamFetch.h"

FetchPictureCheck::FetchPictureCheck(int timeoutMs, QObject* parent)
    : QObject(parent), m_timeoutMs(timeoutMs) {}

bool FetchPictureCheck::looksLikePicture(QByteArrayView h) {
  return h.startsWith("\xFF\xD8\xFF") || h.startsWith("GIF87a") || h.startsWith("GIF89a") ||
         h.startsWith("\x89PNG\r\n\x1A\n") || h.startsWith("BM") ||
         (h.startsWith("RIFF") && h.size() >= 12 && h.sliced(8, 4) == "WEBP");
}

void FetchPictureCheck::check(const QString& url, std::function<void(const QString&)> done) {
  auto* fetch = new CamFetch(this);
  fetch->setSilenceMs(m_timeoutMs);
  fetch->setDeadlineMs(m_timeoutMs);
  auto answered = std::make_shared<bool>(false);
  auto answer = [fetch, done = std::move(done), answered](const QString& refusal) {
    if (*answered) return;
    *answered = true;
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
  connect(fetch, &CamFetch::failed, this, [answer](const QString&, const QString& why) {
    answer(QStringLiteral("the address could not be fetched (%1)")
               .arg(why.isEmpty() ? QStringLiteral("bad address") : why));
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
  fetch->start(request);
}
