// The fetch: Refresh, the socket handlers and the finish routine.
#include <QPlainTextEdit>
#include <QSslSocket>
#include <QTimer>

#include "common/Cp1252.h"
#include "common/ProgramDir.h"
#include "display/ImageView.h"
#include "display/ThumbView.h"
#include "viewer/HistoryKey.h"
#include "viewer/HttpRequest.h"
#include "viewer/ReplyParser.h"
#include "viewer/TextStrip.h"
#include "viewer/ViewerToolBar.h"
#include "viewer/WebCam.h"

namespace {

constexpr int kMaxRedirects = 10;

QString connectHost(const QString& host) {
  if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
    return host.mid(1, host.size() - 2);
  return host;
}

}  // namespace

void WebCam::Refresh(const QString& address) {
  if (!address.isEmpty()) {
    m_url = camaddress::normalizeUrl(address);
    Q_EMIT PropertyChanged(QStringLiteral("Url"));
  }
  if (!m_following) m_redirects = 0;
  m_address = CamAddress::parse(m_url);
  m_fetchUrl = m_url;
  m_parser = std::make_unique<ReplyParser>();
  m_written = 0;
  m_fetching = true;
  txtDebug->clear();
  tmrOut->stop();

  lbl->setVisible(m_showStatus);
  lbl->raise();
  PrintText(QStringLiteral("  Connecting to ") + m_address.hostPart, lbl, false);

  closeSocket();
  if (m_address.host.isEmpty()) return startError(QStringLiteral("No host name"));
  const quint16 port = m_address.port();
  if (port == 0) return startError(QStringLiteral("Invalid port number"));
  if (m_address.tls && !QSslSocket::supportsSsl())
    return startError(QStringLiteral("TLS is not available"));

  // A fresh socket per fetch: nothing of an old connection can arrive later.
  // Plain fetches skip the TLS machinery altogether.
  QTcpSocket* socket = m_address.tls ? new QSslSocket(this) : new QTcpSocket(this);
  sckMain = socket;
  connect(socket, &QTcpSocket::readyRead, this, &WebCam::sckMain_DataArrival);
  connect(socket, &QTcpSocket::disconnected, this, &WebCam::sckMain_Close);
  connect(socket, &QTcpSocket::errorOccurred, this, &WebCam::sckMain_Error);
  // Silence counts from the connection on, so a server that accepts and then
  // says nothing (or stalls the TLS handshake) cannot hold the countdown forever.
  connect(socket, &QTcpSocket::connected, tmrOut, qOverload<>(&QTimer::start));
  if (auto* tls = qobject_cast<QSslSocket*>(socket)) {
    connect(tls, &QSslSocket::encrypted, this, &WebCam::sckMain_Connect);
    tls->connectToHostEncrypted(connectHost(m_address.host), port);
  } else {
    connect(socket, &QTcpSocket::connected, this, &WebCam::sckMain_Connect);
    socket->connectToHost(connectHost(m_address.host), port);
  }
}

qint64 WebCam::receivedBytes() const { return m_parser ? m_parser->received() : 0; }

void WebCam::startError(const QString& description) {
  m_fetching = false;
  PrintText(QStringLiteral("  Error: ") + description, lbl, false);
  tmrFalse->start();
}

void WebCam::closeSocket() {
  if (!sckMain) return;
  // A close of our own raises no Close event.
  QTcpSocket* old = sckMain;
  sckMain = nullptr;
  old->disconnect(this);
  old->abort();
  old->deleteLater();
}

void WebCam::sckMain_Connect() {
  PrintText(QStringLiteral("  Connected!"), lbl, false);
  m_lastModified = ilHis.lastModifiedFor(m_address.historyAddress());
  sckMain->write(BuildRequest(QStringLiteral("GET ") + m_address.path, m_address.host,
                              m_lastModified, m_newOnly, m_address.extraHeader));

  m_file.close();
  m_file.setFileName(
      ProgramDir::file(QStringLiteral("tt.") + camaddress::imageExtension(m_address.path)));
  if (FileExists(m_file.fileName())) QFile::remove(m_file.fileName());
  m_file.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

void WebCam::sckMain_DataArrival() {
  if (!sckMain || !m_parser) return;
  const QByteArray chunk = sckMain->readAll();
  if (chunk.isEmpty()) return;
  tmrOut->start();
  if (txtDebug->isVisible()) {
    txtDebug->moveCursor(QTextCursor::End);
    txtDebug->insertPlainText(cp1252::decode(chunk));
  }

  switch (m_parser->feed(chunk)) {
    case ReplyParser::Result::NeedMore:
      if (m_parser->headersDone()) {
        writeNewBody();
        PrintText(m_parser->progressText(), lbl, false);
      }
      break;
    case ReplyParser::Result::Complete:
      writeNewBody();
      PrintText(m_parser->progressText(), lbl, false);
      finish();
      break;
    case ReplyParser::Result::Redirect: {
      const QString next = camaddress::resolveLocation(m_parser->location(), m_address);
      if (next.isEmpty()) {
        failFetch(QStringLiteral("  Error: File not found."), QStringLiteral("File not found"));
      } else if (m_redirects >= kMaxRedirects) {
        failFetch(QStringLiteral("  Error: Too many redirects."),
                  QStringLiteral("Too many redirects"));
      } else {
        ++m_redirects;
        m_following = true;
        Refresh(next);
        m_following = false;
      }
      break;
    }
    case ReplyParser::Result::NotModified:
      failFetch(QStringLiteral("  Not a new image: Process stopped."),
                QStringLiteral("Not a new image"));
      break;
    case ReplyParser::Result::NotFound:
      failFetch(QStringLiteral("  Error: File not found."), QStringLiteral("File not found"));
      break;
    case ReplyParser::Result::TooLarge:
      failFetch(QStringLiteral("  Error: Picture too large."), QStringLiteral("Picture too large"));
      break;
  }
}

void WebCam::writeNewBody() {
  const QByteArray& body = m_parser->body();
  if (body.size() <= m_written) return;
  if (m_file.isOpen()) m_file.write(body.constData() + m_written, body.size() - m_written);
  m_written = body.size();
}

void WebCam::failFetch(const QString& status, const QString& event) {
  Q_EMIT Error(event);
  PrintText(status, lbl, false);
  endFetch();
}

void WebCam::dropPartialFile() {
  m_file.close();
  if (!m_file.fileName().isEmpty()) QFile::remove(m_file.fileName());
}

void WebCam::endFetch() {
  tmrOut->stop();
  dropPartialFile();
  closeSocket();
  m_fetching = false;
  tmrFalse->start();
}

void WebCam::sckMain_Close() {
  // Bytes that came with the close are still part of the reply.
  QTcpSocket* closing = sckMain;
  if (closing && closing->bytesAvailable() > 0) {
    sckMain_DataArrival();
    if (!m_fetching || sckMain != closing) return;
  }
  finish();
}

void WebCam::tmrOut_Timer() { finish(); }

void WebCam::finish() {
  if (!m_fetching || !m_parser) return;
  m_parser->endOfStream();
  writeNewBody();
  tmrOut->stop();
  m_file.close();
  closeSocket();
  PrintText(m_parser->finishText(), lbl, false);

  const QByteArray body = m_parser->body();
  const bool isNew = body != m_previousBody || !m_newOnly;
  // A cut-off or undecodable body changes nothing: not the view, the history
  // nor the body the next picture is compared with.
  QImage picture;
  if (!body.isEmpty() && !m_parser->truncated() && isNew) picture = decodePicture(body);
  if (body.isEmpty() || m_parser->truncated() || (isNew && picture.isNull())) {
    failFetch(QStringLiteral("  Error: Not a picture."), QStringLiteral("Not a picture"));
    return;
  }

  if (!isNew) {
    m_fetching = false;
    tmrFalse->start();
    Q_EMIT Done();
    if (tbMain->timerPressed()) tmrRe->start();
    PrintText(QStringLiteral("  Not a New Image: Process Stopped."), lbl, false);
    return;
  }

  addFetchedPicture(body, picture, m_address.historyAddress(), m_parser->lastModified(),
                    m_fetchUrl);
  m_fetching = false;
  tmrFalse->start();
  Q_EMIT Done();
  if (tbMain->timerPressed()) tmrRe->start();
  m_previousBody = body;
}

bool WebCam::AddFetchedPicture(const QByteArray& encoded, const QString& address,
                               const QString& lastModified) {
  const QImage picture = decodePicture(encoded);
  if (picture.isNull()) return false;
  addFetchedPicture(encoded, picture, address, lastModified);
  return true;
}

void WebCam::addFetchedPicture(const QByteArray& encoded, const QImage& picture,
                               const QString& address, const QString& lastModified,
                               const QString& source) {
  imgMain->setPicture(picture);
  if (ilHis.addLimited(encoded, picture, historykey::forFetch(address, lastModified), source))
    tvMain->RemImage(1);
  Q_EMIT ImageChange(QString(), camaddress::withScheme(address));
  ilHis.setCurrent(ilHis.count());
  SetImageLabel(ilHis.count());
  tvMain->AddImage(ilHis.thumbnail(ilHis.count()));
}

void WebCam::sckMain_Error(QAbstractSocket::SocketError error) {
  // The server closing is the normal end of a reply, handled by Close.
  if (error == QAbstractSocket::RemoteHostClosedError || !m_fetching) return;
  const QString description = sckMain ? sckMain->errorString() : QString();
  dropPartialFile();
  closeSocket();
  PrintText(QStringLiteral("  ") + description, lbl, false);
  tmrOut->stop();
  m_fetching = false;
  tmrFalse->start();
  Q_EMIT Error(description);
}

void WebCam::StopFetch() {
  if (m_fetching)
    dropPartialFile();
  else
    m_file.close();
  closeSocket();
  PrintText(QStringLiteral("  Stopped"), lbl, false);
  Q_EMIT Done();
  m_fetching = false;
  tmrOut->stop();
  tmrFalse->start();
}
