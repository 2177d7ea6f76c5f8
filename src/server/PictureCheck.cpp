#include "server/PictureCheck.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <memory>

namespace {
constexpr qsizetype kHeadBytes = 16;
}

HttpPictureCheck::HttpPictureCheck(int timeoutMs, QObject* parent)
    : QObject(parent), m_network(new QNetworkAccessManager(this)), m_timeoutMs(timeoutMs) {}

bool HttpPictureCheck::looksLikePicture(QByteArrayView h) {
  return h.startsWith("\xFF\xD8\xFF") || h.startsWith("GIF87a") || h.startsWith("GIF89a") ||
         h.startsWith("\x89PNG\r\n\x1A\n") || h.startsWith("BM") ||
         (h.startsWith("RIFF") && h.size() >= 12 && h.sliced(8, 4) == "WEBP");
}

void HttpPictureCheck::check(const QString& url, std::function<void(const QString&)> done) {
  QNetworkRequest request{QUrl(url)};
  request.setTransferTimeout(m_timeoutMs);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::NoLessSafeRedirectPolicy);
  request.setMaximumRedirectsAllowed(5);
  QNetworkReply* reply = m_network->get(request);
  auto head = std::make_shared<QByteArray>();
  auto answered = std::make_shared<bool>(false);
  auto answer = [reply, done, answered](const QString& refusal) {
    if (*answered) return;
    *answered = true;
    reply->disconnect();
    reply->abort();
    reply->deleteLater();
    done(refusal);
  };
  auto judge = [reply, head, answer] {
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status != 0 && status != 200)
      return answer(QStringLiteral("the address answered %1").arg(status));
    if (reply->error() != QNetworkReply::NoError && head->size() < kHeadBytes)
      return answer(
          QStringLiteral("the address could not be fetched (%1)").arg(reply->errorString()));
    const QByteArray type = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    if (type.toLower().startsWith("multipart/x-mixed-replace") || looksLikePicture(*head))
      return answer(QString());
    answer(QStringLiteral("the address does not answer with a picture"));
  };
  QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, head, judge] {
    *head += reply->read(kHeadBytes - head->size());
    if (head->size() >= kHeadBytes) judge();
  });
  QObject::connect(reply, &QNetworkReply::finished, reply, [reply, head, judge] {
    *head += reply->read(kHeadBytes - head->size());
    judge();
  });
}
