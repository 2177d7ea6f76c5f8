// The history: moving through it, showing, deleting and marking its entries.
#include "display/ImageView.h"
#include "display/ThumbView.h"
#include "viewer/HistoryKey.h"
#include "viewer/PicLabel.h"
#include "viewer/ViewerToolBar.h"
#include "viewer/WebCam.h"

// ---- history

void WebCam::SetImageLabel(int position) {
  // Positions count from 1 and anything lower stands for no entry: 3 reads "Image 3", 0 reads
  // "Image N/A".
  lblPic->setText(position > 0 ? QStringLiteral("Image ") + QString::number(position)
                               : QStringLiteral("Image N/A"));
}

void WebCam::showPicture(const QImage& picture) { imgMain->setPicture(picture); }

// Makes the entry's address the current one, for m_url, the feed's field and the listeners of both
// signals. An invalid position or a key without an address leaves all of them as they were.
void WebCam::TakeEntryAddress(int position) {
  if (!ilHis.isValid(position)) return;
  const QString key = ilHis.key(position);
  if (!historykey::hasAddress(key)) return;
  // The key's address has neither port nor extra header; the URL field the
  // picture came from keeps both, so the next refresh asks the same server.
  const QString address = historykey::address(key);
  const QString source = ilHis.source(position);
  m_url = source.isEmpty() ? address : source;
  m_feed->setUrlField(m_url);
  Q_EMIT ImageChange(QString(), source.isEmpty() ? camurl::withScheme(address)
                                                 : CamUrl::parse(source).eventAddress());
  Q_EMIT PropertyChanged(QStringLiteral("Url"));
}

// Only reads the history and does not make the entry current; ShowAlertPicture calls setCurrent()
// itself before coming here.
void WebCam::ShowHistoryEntry(int position) {
  if (!ilHis.isValid(position)) return;
  showPicture(ilHis.picture(position, viewFit()));
  TakeEntryAddress(position);
  SetImageLabel(position);
}

void WebCam::MarkAlertPicture(const QString& pictureKey) {
  // The alert can come before its picture is in the history. positionOf() then gives 0 and the key
  // waits in m_pendingMarks, where the oldest keys are dropped beyond kCapacity.
  const int position = ilHis.positionOf(pictureKey);
  if (position == 0) {
    // Kept for as long as a picture can wait for its decoding.
    m_pendingMarks.append(pictureKey);
    while (m_pendingMarks.size() > History::kCapacity) m_pendingMarks.removeFirst();
    return;
  }
  // A hidden strip is left alone, since ToggleView fills it afresh when it opens.
  if (ilHis.markAlerted(position) && m_thumbnailMode) tvMain->ShowImages(ilHis.thumbnails());
}

bool WebCam::ShowAlertPicture(const QString& pictureKey) {
  const int position = ilHis.positionOf(pictureKey);
  // A picture that is not in the history leaves the view, the address and the current entry
  // untouched.
  if (position == 0) return false;
  ilHis.setCurrent(position);
  ShowHistoryEntry(position);
  return true;
}

void WebCam::AddOpenedPicture(const QByteArray& encoded, const QImage& picture) {
  ilHis.addLimited(encoded, picture, historykey::forOpenedFile());
  // Read after the add, count() serves as the position of the new picture. Only the label is set
  // here; the picture itself is not drawn.
  ilHis.setCurrent(ilHis.count());
  SetImageLabel(ilHis.count());
}

void WebCam::Back() {
  // 0 means there is no entry to step to, and the view stays as it is.
  if (const int n = ilHis.back()) ShowHistoryEntry(n);
}

void WebCam::Forward() {
  if (const int n = ilHis.forward()) ShowHistoryEntry(n);
}

void WebCam::DeleteButton() {
  bool removed = false;
  const int next = ilHis.deleteCurrentAndStep(&removed);
  // Blanked before the step, so the deleted picture does not stay on view when no entry is left to
  // show.
  if (removed) showPicture(QImage());
  if (next > 0)
    ShowHistoryEntry(next);
  else
    SetImageLabel(0);
}

// Unlike DeleteButton, this steps to no other entry, and the label goes to "Image N/A" either way.
void WebCam::DeleteCurrent() {
  if (ilHis.deleteCurrentOnly()) showPicture(QImage());
  SetImageLabel(0);
}

void WebCam::DeleteAll() {
  ilHis.clear();
  tvMain->Clear();
  showPicture(QImage());
  SetImageLabel(0);
  m_feed->forgetLastBody();
}

void WebCam::ToggleView() {
  m_thumbnailMode = !m_thumbnailMode;
  tvMain->setVisible(m_thumbnailMode);
  imgMain->setVisible(!m_thumbnailMode);
  if (m_thumbnailMode) {
    tvMain->ShowImages(ilHis.thumbnails());
    tbMain->setAllEnabled(false, {ViewerToolBar::Stop, ViewerToolBar::Refresh, ViewerToolBar::Timer,
                                  ViewerToolBar::ToggleView});
  } else {
    tbMain->setAllEnabled(true);
  }
  layoutViewer();
}

void WebCam::tvMain_ImageClick(int ImgNum) {
  // A strip left stale by a movie load may name an entry that is gone.
  if (!ilHis.isValid(ImgNum)) return;
  ilHis.setCurrent(ImgNum);
  showPicture(ilHis.picture(ImgNum, viewFit()));
  TakeEntryAddress(ImgNum);
  SetImageLabel(ImgNum);
  // Set outright rather than flipped as in ToggleView, so a click on a valid entry ends in the
  // single picture view whatever the mode was.
  m_thumbnailMode = false;
  tvMain->hide();
  imgMain->show();
  tbMain->setAllEnabled(true);
  layoutViewer();
}
