// The fetch: Refresh and what the viewer does with the engine's reports.
#include <QFile>
#include <QPlainTextEdit>
#include <QTimer>

#include "common/Cp1252.h"
#include "common/Dialogs.h"
#include "common/PasswordStore.h"
#include "common/ProgramDir.h"
#include "display/ImageView.h"
#include "display/ThumbView.h"
#include "net/CamFetch.h"
#include "viewer/HistoryKey.h"
#include "viewer/LiveFeed.h"
#include "viewer/TextStrip.h"
#include "viewer/ViewerToolBar.h"
#include "viewer/WebCam.h"

void WebCam::connectFetch() {
  connect(m_fetch, &CamFetch::statusText, this,
          [this](const QString& text) { PrintText(text, lbl, false); });
  connect(m_fetch, &CamFetch::chunkReceived, this, &WebCam::sckMain_DataArrival);
  connect(m_fetch, &CamFetch::redirected, this, &WebCam::sckMain_Redirect);
  connect(m_fetch, &CamFetch::picture, this, &WebCam::sckMain_Close);
  connect(m_fetch, &CamFetch::notModified, this, &WebCam::sckMain_NotModified);
  connect(m_fetch, &CamFetch::failed, this, &WebCam::sckMain_Error);
  // Queued: the dialog waits for the user, not inside the socket's handler.
  connect(m_fetch, &CamFetch::loginNeeded, this, &WebCam::sckMain_Login, Qt::QueuedConnection);
}

void WebCam::sckMain_Login(const CamFetch::LoginRequest& request) {
  if (!m_fetch->awaitingLogin()) return;
  PrintText(QStringLiteral("  Waiting for login\u2026"), lbl, false);
  const std::optional<Dialogs::Login> login =
      Dialogs::instance().login(this, {request.host, request.realm, request.user, request.plainText,
                                       request.retry, Passwords::instance().canRemember()});
  if (!m_fetch->awaitingLogin()) return;  // stopped or another cam while the dialog was open
  if (login)
    m_fetch->provideLogin(login->user, login->password, login->remember);
  else
    m_fetch->cancelLogin();
}

void WebCam::Refresh(const QString& address) {
  if (!address.isEmpty()) {
    m_url = Passwords::instance().takeFrom(camaddress::normalizeUrl(address), true);
    Q_EMIT PropertyChanged(QStringLiteral("Url"));
  }
  m_live->stop();
  m_address = CamAddress::parse(m_url);
  m_fetchUrl = m_url;
  m_fetching = true;
  txtDebug->clear();
  lbl->setVisible(m_showStatus);
  lbl->raise();

  CamFetch::Request request;
  request.urlField = m_url;
  request.lastModified = ilHis.lastModifiedFor(m_address.historyAddress());
  request.newOnly = m_newOnly;
  // With the Timer pressed a multipart reply stays open and plays live.
  request.stream = tbMain->timerPressed();
  request.lastModifiedFor = [this](const QString& address) {
    return ilHis.lastModifiedFor(address);
  };
  m_fetch->start(request);
}

qint64 WebCam::receivedBytes() const { return m_fetch->received(); }

void WebCam::setInactivityInterval(int ms) { m_fetch->setSilenceMs(ms); }

void WebCam::tmrOut_Timer() { m_fetch->silenceElapsed(); }

void WebCam::sckMain_DataArrival(const QByteArray& chunk) {
  if (!txtDebug->isVisible()) return;
  txtDebug->moveCursor(QTextCursor::End);
  txtDebug->insertPlainText(cp1252::decode(chunk));
}

// A redirect points the viewer at its target; the extra header stays behind.
void WebCam::sckMain_Redirect(const QString& urlField) {
  m_url = urlField;
  m_fetchUrl = urlField;
  m_address = CamAddress::parse(urlField);
  Q_EMIT PropertyChanged(QStringLiteral("Url"));
}

void WebCam::sckMain_Error(const QString& status, const QString& event) {
  m_live->stop();
  dropTempFile();
  PrintText(status, lbl, false);
  endFetch();
  fetchFailed();
  // A fetch that could not start raises no event.
  if (!event.isEmpty()) Q_EMIT Error(event);
}

void WebCam::sckMain_NotModified() {
  dropTempFile();
  PrintText(QStringLiteral("  Not a new image: Process stopped."), lbl, false);
  endFetch();
  // The server said nothing changed: a fetch that finished, as far as watching goes.
  fetchFinished();
  Q_EMIT Error(QStringLiteral("Not a new image"));
}

void WebCam::endFetch() {
  m_fetching = false;
  tmrFalse->start();
}

QString WebCam::tempFileName() const {
  return programdir::file(QStringLiteral("tt.") + camaddress::imageExtension(m_address.path));
}

void WebCam::writeTempFile(const QByteArray& body) {
  QFile file(tempFileName());
  if (FileExists(file.fileName())) QFile::remove(file.fileName());
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) file.write(body);
}

void WebCam::dropTempFile() { QFile::remove(tempFileName()); }

// The finish routine: a whole body has arrived.
void WebCam::sckMain_Close(const QByteArray& body, const QString& address,
                           const QString& eventAddress, const QString& lastModified) {
  if (m_fetch->isLive()) return livePart(body, address, eventAddress, lastModified);
  writeTempFile(body);
  const bool isNew = body != m_previousBody || !m_newOnly;
  // An undecodable body changes nothing: not the view, the history nor the
  // body the next picture is compared with.
  QImage picture;
  if (!body.isEmpty() && isNew) picture = decodePicture(body);
  if (body.isEmpty() || (isNew && picture.isNull())) {
    dropTempFile();
    PrintText(QStringLiteral("  Error: Not a picture."), lbl, false);
    endFetch();
    fetchFailed();
    Q_EMIT Error(QStringLiteral("Not a picture"));
    return;
  }

  if (!isNew) {
    endFetch();
    Q_EMIT Done();
    fetchFinished();
    PrintText(QStringLiteral("  Not a New Image: Process Stopped."), lbl, false);
    return;
  }

  addFetchedPicture(body, picture, address, lastModified, eventAddress, m_fetchUrl);
  endFetch();
  Q_EMIT Done();
  fetchFinished();
  m_previousBody = body;
}

bool WebCam::AddFetchedPicture(const QByteArray& encoded, const QString& address,
                               const QString& lastModified) {
  const QImage picture = decodePicture(encoded);
  if (picture.isNull()) return false;
  addFetchedPicture(encoded, picture, address, lastModified, camaddress::withScheme(address));
  return true;
}

void WebCam::addFetchedPicture(const QByteArray& encoded, const QImage& picture,
                               const QString& address, const QString& lastModified,
                               const QString& eventAddress, const QString& source) {
  imgMain->setPicture(picture);
  addToHistory(encoded, picture, address, lastModified, eventAddress, source);
}

void WebCam::addToHistory(const QByteArray& encoded, const QImage& picture, const QString& address,
                          const QString& lastModified, const QString& eventAddress,
                          const QString& source) {
  if (ilHis.addLimited(encoded, picture, historykey::forFetch(address, lastModified), source))
    tvMain->RemImage(1);
  Q_EMIT ImageChange(QString(), eventAddress);
  ilHis.setCurrent(ilHis.count());
  SetImageLabel(ilHis.count());
  tvMain->AddImage(ilHis.thumbnail(ilHis.count()));
}

void WebCam::StopFetch() {
  m_live->stop();
  if (m_fetching) dropTempFile();
  m_fetch->abort();
  PrintText(QStringLiteral("  Stopped"), lbl, false);
  Q_EMIT Done();
  m_fetching = false;
  tmrFalse->start();
}
