// The fetch: Refresh and what the viewer does with its feed's reports.
#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPlainTextEdit>
#include <QTimer>

#include "common/Cp1252.h"
#include "common/Dialogs.h"
#include "common/PasswordStore.h"
#include "common/ProgramDir.h"
#include "display/ImageView.h"
#include "display/ThumbView.h"
#include "feed/FrameDecoder.h"
#include "viewer/HistoryKey.h"
#include "viewer/TextStrip.h"
#include "viewer/ViewerToolBar.h"
#include "viewer/WebCam.h"

void WebCam::connectFetch() {
  m_feed->setThumbnailer(&History::makeThumbnail);
  m_feed->setLastModifiedLookup(
      [this](const QString& address) { return ilHis.lastModifiedFor(address); });
  connect(m_feed, &CamFeed::statusText, this,
          [this](const QString& text) { PrintText(text, lbl, false); });
  connect(m_feed, &CamFeed::fetchStarting, this, &WebCam::fetchStarting);
  connect(m_feed, &CamFeed::chunkReceived, this, &WebCam::sckMain_DataArrival);
  connect(m_feed, &CamFeed::redirected, this, &WebCam::sckMain_Redirect);
  connect(m_feed, &CamFeed::picture, this, &WebCam::sckMain_Close);
  connect(m_feed, &CamFeed::unchanged, this, &WebCam::unchanged);
  connect(m_feed, &CamFeed::failed, this, &WebCam::sckMain_Error);
  // A new stream shows its frame rate from its first frame on.
  connect(m_feed, &CamFeed::stateChanged, this, [this](CamFeed::State state) {
    if (state == CamFeed::State::Live) m_liveStatus.invalidate();
  });
  connect(m_feed, &CamFeed::countdownText, this, [this](const QString& text) {
    tbMain->setTimerToolTip(text.isEmpty() ? QStringLiteral("Timer") : text);
  });
  // Queued: the dialog waits for the user, not inside the socket's handler.
  connect(m_feed, &CamFeed::loginNeeded, this, &WebCam::sckMain_Login, Qt::QueuedConnection);
}

void WebCam::sckMain_Login(const CamFetch::LoginRequest& request) {
  // The feed asks for its web fetch or its stream alike.
  if (!m_feed->awaitingLogin()) return;
  PrintText(QStringLiteral("  Waiting for login\u2026"), lbl, false);
  const std::optional<Dialogs::Login> login =
      Dialogs::instance().login(this, {request.host, request.realm, request.user, request.plainText,
                                       request.retry, Passwords::instance().canRemember()});
  if (!m_feed->awaitingLogin()) return;  // stopped or another cam while the dialog was open
  if (login)
    m_feed->provideLogin(login->user, login->password, login->remember);
  else
    m_feed->cancelLogin();
}

void WebCam::Refresh(const QString& address) {
  if (!address.isEmpty()) {
    takeCam(Passwords::instance().takeFrom(camurl::normalizeUrl(address), true));
    Q_EMIT PropertyChanged(QStringLiteral("Url"));
  }
  m_feed->setUrlField(m_url);
  m_feed->refreshNow();
}

// Every fetch, whether asked for or the countdown's.
void WebCam::fetchStarting() {
  m_address = CamUrl::parse(m_feed->urlField());
  m_fetchUrl = m_feed->urlField();
  m_feed->setFit(viewFit());
  txtDebug->clear();
  lbl->setToolTip(QString());
  lbl->setVisible(m_showStatus);
  lbl->raise();
}

qint64 WebCam::receivedBytes() const { return m_feed->fetch().received(); }

void WebCam::setInactivityInterval(int ms) { m_feed->fetch().setSilenceMs(ms); }

void WebCam::tmrOut_Timer() { m_feed->fetch().silenceElapsed(); }

void WebCam::sckMain_DataArrival(const QByteArray& chunk) {
  if (!txtDebug->isVisible()) return;
  txtDebug->moveCursor(QTextCursor::End);
  txtDebug->insertPlainText(cp1252::decode(chunk));
}

// A redirect points the viewer at its target; the extra header stays behind.
void WebCam::sckMain_Redirect(const QString& urlField) {
  m_url = urlField;
  m_fetchUrl = urlField;
  m_address = CamUrl::parse(urlField);
  Q_EMIT PropertyChanged(QStringLiteral("Url"));
}

void WebCam::sckMain_Error(const FetchError& error) {
  dropTempFile();
  PrintText(fetchErrorStatusText(error), lbl, false);
  // A stream in a format there is no decoder for names it here.
  if (error.kind == FetchError::Kind::NotAPicture) lbl->setToolTip(error.detail);
  endFetch();
  // A fetch that could not start raises no event.
  if (!error.beforeStart()) Q_EMIT Error(fetchErrorEventText(error));
}

void WebCam::unchanged(CamFeed::Unchanged why) {
  if (why == CamFeed::Unchanged::NotModified) return sckMain_NotModified();
  endFetch();
  Q_EMIT Done();
  PrintText(QStringLiteral("  Not a New Image: Process Stopped."), lbl, false);
}

void WebCam::sckMain_NotModified() {
  dropTempFile();
  PrintText(QStringLiteral("  Not a new image: Process stopped."), lbl, false);
  endFetch();
  Q_EMIT Error(QStringLiteral("Not a new image"));
}

void WebCam::endFetch() { tmrFalse->start(); }

QString WebCam::tempFileName() const {
  return programdir::file(QStringLiteral("tt.") + camurl::imageExtension(m_address.path));
}

void WebCam::writeTempFile(const QByteArray& body) {
  QFile file(tempFileName());
  if (FileExists(file.fileName())) QFile::remove(file.fileName());
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(body);
}

void WebCam::dropTempFile() { QFile::remove(tempFileName()); }

// The finish routine: a whole picture has arrived and been decoded.
void WebCam::sckMain_Close(const FeedPicture& picture) {
  if (picture.live) return liveFrame(picture);
  writeTempFile(picture.encoded);
  m_sharpening = {};
  imgMain->setPicture(picture.image);
  addToHistory(picture);
  endFetch();
  Q_EMIT Done();
}

bool WebCam::AddFetchedPicture(const QByteArray& encoded, const QString& address,
                               const QString& lastModified) {
  FeedPicture picture;
  picture.image = FrameDecoder::decode(encoded, viewFit());
  if (picture.image.isNull()) return false;
  picture.encoded = encoded;
  QBuffer buffer;
  buffer.setData(encoded);
  buffer.open(QIODevice::ReadOnly);
  picture.fullSize = QImageReader(&buffer).size();
  picture.thumbnail = History::makeThumbnail(picture.image);
  picture.address = address;
  picture.lastModified = lastModified;
  picture.eventAddress = camurl::withScheme(address);
  imgMain->setPicture(picture.image);
  addToHistory(picture);
  return true;
}

void WebCam::addToHistory(const FeedPicture& picture) {
  const QSize size = picture.fullSize.isValid() ? picture.fullSize : picture.image.size();
  // A picture that shares the last one's bytes shares its thumbnail as well.
  const int last = ilHis.count();
  const QImage thumbnail = ilHis.isValid(last) && ilHis.bytes(last).isSharedWith(picture.encoded)
                               ? ilHis.thumbnail(last)
                           : picture.thumbnail.isNull() ? History::makeThumbnail(picture.image)
                                                        : picture.thumbnail;
  if (ilHis.addLimitedPrepared(picture.encoded, thumbnail, size,
                               historykey::forFetch(picture.address, picture.lastModified),
                               picture.source, picture.key()))
    tvMain->RemImage(1);
  if (m_pendingMarks.removeAll(picture.key()) > 0) ilHis.markAlerted(ilHis.count());
  Q_EMIT ImageChange(QString(), picture.eventAddress);
  ilHis.setCurrent(ilHis.count());
  SetImageLabel(ilHis.count());
  tvMain->AddImage(ilHis.thumbnail(ilHis.count()));
}

void WebCam::StopFetch() {
  if (m_feed->fetching()) dropTempFile();
  m_feed->cancel();
  PrintText(QStringLiteral("  Stopped"), lbl, false);
  Q_EMIT Done();
  tmrFalse->start();
}

QSize WebCam::viewFit() const {
  // Zoomed in or at its own size the detail is wanted; stretched, both sides
  // must fill the view. Otherwise the view's own device pixels, so a high-DPI
  // screen gets a sharp picture.
  if (m_originalSize || imgMain->isZoomed() || !imgMain->KeepAspectRatio()) return {};
  return (QSizeF(imgMain->size()) * imgMain->devicePixelRatioF()).toSize();
}

void WebCam::sharpenView() {
  m_feed->setFit(viewFit());
  const int n = ilHis.current();
  if (m_feed->isLive() || !ilHis.isValid(n) || imgMain->Picture().isNull()) return;
  const QSize full = ilHis.size(n);
  const QSize fit = viewFit();
  const QSize wanted = fit.isValid() && !fit.isEmpty()
                           ? full.scaled(fit, Qt::KeepAspectRatio).boundedTo(full)
                           : full;
  const QSize shown = imgMain->Picture().size();
  if ((shown.width() >= wanted.width() && shown.height() >= wanted.height()) ||
      wanted == m_sharpening)
    return;
  m_sharpening = wanted;
  m_viewDecoder->submit(ilHis.bytes(n), fit, ++m_viewTag);
}

void WebCam::viewDecoded(const QImage& image, const QByteArray& encoded, quint64 tag) {
  m_sharpening = {};
  // Only while the entry it was decoded for is still the one shown.
  const int n = ilHis.current();
  if (tag != m_viewTag || image.isNull() || !ilHis.isValid(n) || ilHis.bytes(n) != encoded ||
      m_feed->isLive())
    return;
  imgMain->setFrame(image);
}
