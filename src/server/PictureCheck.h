#pragma once

#include <QByteArrayView>
#include <QObject>
#include <QString>
#include <functional>

// Whether a submitted address really answers with a picture.
class PictureCheck {
 public:
  virtual ~PictureCheck() = default;
  // Calls done exactly once, later, with an empty text for a picture or else
  // a short reason.
  virtual void check(const QString& url, std::function<void(const QString& refusal)> done) = 0;
};

// Fetches the address once with the viewer's own fetch engine, following
// redirects, and looks at the first bytes of what it got.
class FetchPictureCheck : public QObject, public PictureCheck {
 public:
  explicit FetchPictureCheck(int timeoutMs = 10000, QObject* parent = nullptr);
  void check(const QString& url, std::function<void(const QString& refusal)> done) override;

  // JPEG, GIF, PNG, BMP or WebP by its first bytes.
  static bool looksLikePicture(QByteArrayView head);

 private:
  int m_timeoutMs;
};
