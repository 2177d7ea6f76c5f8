/*
 * Assembles the viewer from child widgets and a CamFeed and routes their signals to the slots
 * here. An address goes through takeCam to the feed, and the view is emptied when the cam changes.
 * Placement is gathered in layoutViewer, which resizing, a loaded picture and the mode setters
 * call. The flag m_holdStatus links the methods that print status texts with the timer that hides
 * the line, so that errors and notices stay readable. Copying goes back to the history entry for
 * full-size pixels.
 */
#include "viewer/WebCam.h"

#include <QAction>
#include <QClipboard>
#include <QCursor>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QImageReader>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTimer>
#include <QUrl>

#include "common/BuildInfo.h"
#include "common/Dialogs.h"
#include "common/PasswordStore.h"
#include "display/ImageView.h"
#include "display/ThumbView.h"
#include "feed/DecoderPool.h"
#include "feed/FrameDecoder.h"
#include "viewer/DroppedItem.h"
#include "viewer/HistoryKey.h"
#include "viewer/PicLabel.h"
#include "viewer/RefreshMenu.h"
#include "viewer/TextStrip.h"
#include "viewer/ViewerLayout.h"
#include "viewer/ViewerToolBar.h"

namespace {

constexpr int kTwipsPerPixel = viewerlayout::kTwipsPerPixel;

// A 64 MiB body holds a JPEG of 12000 x 12000 pixels; decoded at four bytes
// a pixel that needs far more than Qt's default allocation limit.
constexpr int kPictureLimitMb = int(12000LL * 12000 * 4 / (1024 * 1024)) + 1;

// The static initialiser runs the body once per process. 12000 x 12000 x 4 bytes is a little over
// 549 MiB, hence a limit of 550; a higher limit already in force is kept.
void raiseImageLimit() {
  static const bool once = [] {
    QImageReader::setAllocationLimit(qMax(QImageReader::allocationLimit(), kPictureLimitMb));
    return true;
  }();
  Q_UNUSED(once);
}

// The timer comes back stopped and would repeat once started, so the slots of tmrFalse and tmrTop
// stop it themselves.
QTimer* makeTimer(QObject* parent, int ms) {
  auto* t = new QTimer(parent);
  t->setInterval(ms);
  return t;
}

// "fetched 14:03:22", with the date when it was not today.
QString fetchedNote(const QDateTime& fetched) {
  if (!fetched.isValid()) return {};
  const bool today = fetched.date() == QDate::currentDate();
  return QStringLiteral("fetched ") +
         fetched.toString(today ? QStringLiteral("HH:mm:ss") : QStringLiteral("yyyy-MM-dd HH:mm"));
}

}  // namespace

WebCam::WebCam(QWidget* parent) : QWidget(parent) {
  raiseImageLimit();
  setFocusPolicy(Qt::StrongFocus);
  setAcceptDrops(true);

  imgMain = new ImageView(this);
  imgMain->setKeepAspectRatio(true);
  imgMain->setFocusPolicy(Qt::ClickFocus);  // a click on the picture gives the viewer the keys
  tvMain = new ThumbView(this);
  tvMain->hide();
  txtDebug = new QPlainTextEdit(this);
  txtDebug->setReadOnly(true);
  txtDebug->hide();
  lblURl = new TextStrip(this);
  lblURl->setCursor(Qt::PointingHandCursor);
  lblURl->hide();
  lbl = new TextStrip(this);
  lbl->setAttribute(Qt::WA_TransparentForMouseEvents);  // clicks reach the picture
  lbl->hide();

  tbMain = new ViewerToolBar(this);
  // A picture moved or panned up must not show through the toolbar.
  tbMain->setAutoFillBackground(true);
  // Sits behind the fifteen numbered positions and has no index, so the button numbers are
  // unaffected.
  lblPic = new PicLabel(QStringLiteral("Image N/A"), tbMain);
  lblPic->setMinimumWidth(60);
  tbMain->addWidget(lblPic);
  mnuTmr = new RefreshMenu(this);
  tbMain->setTimerMenu(mnuTmr);

  m_feed = new CamFeed(nullptr, this);
  // tmrRe and tmrOut belong to the feed and are only borrowed here; tmrFalse and tmrTop are the
  // viewer's own.
  tmrRe = m_feed->tickTimer();
  tmrOut = m_feed->fetch().silenceTimer();
  m_viewDecoder = new FrameDecoder(&decoderpool::shared(), this);
  tmrFalse = makeTimer(this, 1000);
  tmrTop = makeTimer(this, 1000);
  connectFetch();
  connect(m_viewDecoder, &FrameDecoder::decoded, this, &WebCam::viewDecoded);
  connect(imgMain, &ImageView::Zoomed, this, &WebCam::sharpenView);
  connect(tmrFalse, &QTimer::timeout, this, &WebCam::tmrFalse_Timer);
  connect(tmrTop, &QTimer::timeout, this, &WebCam::tmrTop_Timer);

  connect(tbMain, &ViewerToolBar::ButtonClick, this, &WebCam::tbMain_ButtonClick);
  connect(tbMain, &ViewerToolBar::ButtonMenuClick, this, &WebCam::tbMain_ButtonMenuClick);
  connect(mnuTmr, &RefreshMenu::Selected, this, &WebCam::mnuTmrSel_Click);
  connect(imgMain, &ImageView::MouseMove, this, &WebCam::imgMain_MouseMove);
  connect(imgMain, &ImageView::PictureLoad, this, &WebCam::imgMain_PictureLoad);
  connect(tvMain, &ThumbView::ImageClick, this, &WebCam::tvMain_ImageClick);
  connect(lblURl, &TextStrip::Click, this, &WebCam::lblURl_Click);
  connect(lblPic, &PicLabel::MouseDown, this, &WebCam::lblPic_MouseDown);
  connect(lbl, &TextStrip::Printed, this, &WebCam::trackStatus);
  // Keeps an error in the status line when tmrFalse fires. "Not a new image" sets no hold, so the
  // line may disappear as after a normal fetch.
  connect(this, &WebCam::Error, this, [this](const QString& err) {
    if (err != QLatin1String("Not a new image")) m_holdStatus = true;
  });

  actCopyPicture = new QAction(QStringLiteral("Copy Picture"), this);
  actCopyPicture->setObjectName(QStringLiteral("actCopyPicture"));
  actCopyPicture->setShortcut(QKeySequence::Copy);
  // Copy works only while the viewer or one of its children has the focus, which leaves the same
  // keys to other widgets in the window. Fit Picture below answers in the whole window.
  actCopyPicture->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(actCopyPicture, &QAction::triggered, this, &WebCam::CopyPicture);
  addAction(actCopyPicture);
  actFitPicture = new QAction(QStringLiteral("Fit Picture"), this);
  actFitPicture->setObjectName(QStringLiteral("actFitPicture"));
  actFitPicture->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
  actFitPicture->setShortcutContext(Qt::WindowShortcut);
  connect(actFitPicture, &QAction::triggered, this, &WebCam::FitPicture);
  addAction(actFitPicture);

  // Tests and the language file find the parts by these names.
  imgMain->setObjectName(QStringLiteral("imgMain"));
  tvMain->setObjectName(QStringLiteral("tvMain"));
  txtDebug->setObjectName(QStringLiteral("txtDebug"));
  lblURl->setObjectName(QStringLiteral("lblURl"));
  lbl->setObjectName(QStringLiteral("lbl"));
  tbMain->setObjectName(QStringLiteral("tbMain"));
  lblPic->setObjectName(QStringLiteral("lblPic"));
  mnuTmr->setObjectName(QStringLiteral("mnuTmr"));
  tmrRe->setObjectName(QStringLiteral("tmrRe"));
  tmrOut->setObjectName(QStringLiteral("tmrOut"));
  tmrFalse->setObjectName(QStringLiteral("tmrFalse"));
  tmrTop->setObjectName(QStringLiteral("tmrTop"));

  resize(640, 480);
  // A hidden widget gets its resize event only when it is shown, so the first layout is made by
  // hand.
  layoutViewer();
}

// Stops the feed while the viewer is still whole; the children, the feed among them, are deleted
// afterwards by the base class.
WebCam::~WebCam() { m_feed->stop(); }

// ---- properties

void WebCam::setUrl(const QString& value) {
  // A password typed into an address serves this run and is never stored.
  takeCam(Passwords::instance().takeFrom(camurl::normalizeUrl(value), true));
  Q_EMIT PropertyChanged(QStringLiteral("Url"));
}

// Compares history addresses instead of the typed text, so a change that leaves that address the
// same keeps both the picture and the running fetch. The comparison has to come before m_url is
// overwritten.
void WebCam::takeCam(const QString& urlField) {
  const bool otherCam =
      CamUrl::parse(urlField).historyAddress() != CamUrl::parse(m_url).historyAddress();
  m_url = urlField;
  m_feed->setUrlField(m_url);
  if (!otherCam) return;
  // Another cam's picture never shows under this one's name: the view stays
  // empty until this cam's first picture, and the old cam's fetch is dropped.
  m_feed->cancel();
  ++m_viewTag;
  m_sharpening = {};
  showPicture(QImage());
}

void WebCam::setNewOnly(bool value) { m_feed->setNewOnly(value); }

void WebCam::setShowToolBar(bool value) {
  m_showToolBar = value;
  tbMain->setVisible(value);
  layoutViewer();
}

void WebCam::setPictureAlone(bool alone) {
  m_pictureAlone = alone;
  QPalette black = imgMain->palette();
  black.setColor(QPalette::Window, Qt::black);
  imgMain->setPalette(alone ? black : palette());
  // m_showToolBar itself is left alone, so ending full screen brings the toolbar back only if it
  // was switched on.
  tbMain->setVisible(!alone && m_showToolBar);
  layoutViewer();
}

void WebCam::setOriginalSize(bool value) {
  m_originalSize = value;
  imgMain->setOriginalSize(value);
  // The layout runs first, here as in resizeEvent, so that sharpenView meets the new geometry.
  layoutViewer();
  sharpenView();
}

bool WebCam::KeepAspectRatio() const { return imgMain->KeepAspectRatio(); }

void WebCam::setKeepAspectRatio(bool value) { imgMain->setKeepAspectRatio(value); }

// Writes only the values that differ from the defaults. ReadProperties fills the gaps with the
// same defaults, so the two must be changed together or stored settings would read back
// differently.
QVariantMap WebCam::WriteProperties() const {
  QVariantMap out;
  if (!m_url.isEmpty()) out.insert(QStringLiteral("Url"), m_url);
  if (!m_showStatus) out.insert(QStringLiteral("ShowStatus"), false);
  if (!m_showToolBar) out.insert(QStringLiteral("ShowToolBar"), false);
  if (!NewOnly()) out.insert(QStringLiteral("NewOnly"), false);
  if (m_originalSize) out.insert(QStringLiteral("OriginalSize"), true);
  return out;
}

// Fills the fields directly, past the setters: PropertyChanged is not emitted, the shown picture
// is not cleared, and visibility and layout are not touched here.
void WebCam::ReadProperties(const QVariantMap& stored) {
  m_url = stored.value(QStringLiteral("Url"), QString()).toString();
  m_showStatus = stored.value(QStringLiteral("ShowStatus"), true).toBool();
  m_showToolBar = stored.value(QStringLiteral("ShowToolBar"), true).toBool();
  m_originalSize = stored.value(QStringLiteral("OriginalSize"), false).toBool();
  m_feed->setUrlField(m_url);
  m_feed->setNewOnly(stored.value(QStringLiteral("NewOnly"), true).toBool());
}

// ---- text strips

void WebCam::PrintText(const QString& text, TextStrip* strip, bool centred) {
  strip->print(text, centred);
}

void WebCam::OpenWeb(const QString& address) {
  QDesktopServices::openUrl(QUrl::fromUserInput(address));
}

// Brings up the address strip when the pointer moves along the top 16 pixels with no button held.
// A strip that already has text is only shown and raised, so its text, note and timer are not set
// again at each movement.
void WebCam::imgMain_MouseMove(Qt::MouseButtons button, Qt::KeyboardModifiers, double, double y) {
  if (button != Qt::NoButton || y > 16) return;
  lblURl->show();
  lblURl->raise();
  if (!lblURl->Tag().isEmpty()) return;
  QString text;
  if (m_url.isEmpty()) {
    text = buildinfo::website();
  } else {
    const CamUrl a = CamUrl::parse(m_url);
    // Made of the scheme and hostPart only; a click on the strip opens exactly this text.
    text = (a.tls ? QStringLiteral("https://") : QStringLiteral("http://")) + a.hostPart;
  }
  PrintText(text, lblURl, true);
  // Has to follow PrintText, because printing clears the note.
  if (ilHis.isValid(ilHis.current())) lblURl->setNote(fetchedNote(ilHis.fetched(ilHis.current())));
  tmrTop->start();
}

void WebCam::lblURl_Click() { OpenWeb(lblURl->Tag()); }

// Looks at the pointer once a second and removes the strip when it has left that row. The row
// counts across the viewer's full width, even where the strip is narrower. Emptying the tag lets
// the next mouse move fill in a current address.
void WebCam::tmrTop_Timer() {
  const QPoint topLeft = mapToGlobal(QPoint(0, lblURl->y()));
  const QRect area(topLeft, QSize(width(), 17));
  if (area.contains(QCursor::pos()) || lblURl->Tag().isEmpty()) return;
  PrintText(QString(), lblURl, false);
  lblURl->hide();
  tmrTop->stop();
}

void WebCam::tmrFalse_Timer() {
  // An error stays in view until the next fetch starts, also while a failed
  // fetch is waited out.
  if (!m_feed->fetching() && !m_holdStatus && !m_feed->retrying()) lbl->hide();
  // Stops even when the line stays up, so each start of the timer gives one check.
  tmrFalse->stop();
}

// Recognises the state by the text itself: the prefixes, with their leading spaces, must match
// what is printed elsewhere. Other texts leave the hold as it is.
void WebCam::trackStatus(const QString& printed) {
  if (printed.startsWith(QLatin1String("  Connecting to ")))
    m_holdStatus = false;
  else if (printed.startsWith(QLatin1String("  Error: ")))
    m_holdStatus = true;
}

void WebCam::tellStatus(const QString& text) {
  lbl->show();
  lbl->raise();
  PrintText(text, lbl, false);
}

// Differs from tellStatus by the hold, which keeps tmrFalse from hiding the notice; a later
// "Connecting to" text releases it.
void WebCam::showNotice(const QString& text) {
  lbl->show();
  lbl->raise();
  PrintText(text, lbl, false);
  m_holdStatus = true;
}

// Shift must be the only modifier held; with Ctrl added the log does not toggle.
void WebCam::lblPic_MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift) {
  if (button != Qt::RightButton || shift != Qt::ShiftModifier) return;
  txtDebug->setVisible(!txtDebug->isVisible());
  if (txtDebug->isVisible()) txtDebug->raise();
}

// ---- keyboard and layout

QImage WebCam::shownPicture() const { return imgMain->Picture(); }

QMenu* WebCam::timerMenu() const { return mnuTmr; }

void WebCam::runToolBarCommand(int button, int item) { tbMain->runCommand(button, item); }

bool WebCam::toolBarShown() const { return tbMain->isVisible(); }

int WebCam::toolBarHeight() const { return tbMain->height(); }

// Leaves m_showToolBar and the layout alone, so the toolbar lies over the picture without pushing
// it down.
void WebCam::showToolBarOver(bool shown) {
  tbMain->setVisible(shown);
  if (shown) tbMain->raise();
}

void WebCam::keyPressEvent(QKeyEvent* event) {
  QPoint step;
  switch (event->key()) {
    case Qt::Key_Left:
      step = {-100, 0};
      break;
    case Qt::Key_Right:
      step = {100, 0};
      break;
    case Qt::Key_Up:
      step = {0, -100};
      break;
    case Qt::Key_Down:
      step = {0, 100};
      break;
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  // The offset is summed in twips and the picture moves by the difference of whole-pixel
  // positions, so fractions are not lost. At 15 twips a pixel, three steps of 100 reach 6, 13 and
  // 20 pixels, which gives moves of 6, 7 and 7.
  const QPoint before(m_keyOffsetTwips.x() / kTwipsPerPixel, m_keyOffsetTwips.y() / kTwipsPerPixel);
  m_keyOffsetTwips += step;
  const QPoint after(m_keyOffsetTwips.x() / kTwipsPerPixel, m_keyOffsetTwips.y() / kTwipsPerPixel);
  imgMain->move(imgMain->pos() + after - before);
}

void WebCam::CopyPicture() {
  if (imgMain->Picture().isNull()) return;
  QGuiApplication::clipboard()->setImage(wholePicture());
}

QImage WebCam::wholePicture() const {
  // The view may hold a reduced decoding of the current entry: that entry's
  // bytes give the picture at its own size. A live frame is taken as shown.
  const int n = ilHis.current();
  const QImage& shown = imgMain->Picture();
  // Equal sizes mean the view already holds the entry's full resolution, which saves a second
  // decoding.
  if (m_feed->isLive() || !ilHis.isValid(n) || ilHis.size(n) == shown.size()) return shown;
  const QImage whole = ilHis.picture(n);
  // An entry that cannot be decoded falls back to the shown picture, so the caller still gets an
  // image.
  return whole.isNull() ? shown : whole;
}

void WebCam::FitPicture() {
  imgMain->Fit();
  // Also undoes moves made with the arrow keys, as the layout clears their offset and puts the
  // picture back in its place.
  layoutViewer();
}

void WebCam::dragEnterEvent(QDragEnterEvent* event) {
  const QMimeData* data = event->mimeData();
  if (data->hasUrls() || data->hasText()) event->acceptProposedAction();
}

void WebCam::dropEvent(QDropEvent* event) {
  const QMimeData* data = event->mimeData();
  const DroppedItem item =
      DroppedItem::classify(data->hasUrls() ? data->urls() : QList<QUrl>(), data->text());
  event->acceptProposedAction();
  switch (item.kind) {
    case DroppedItem::Kind::WebAddress:
      // The address must be set first, or Refresh would fetch from the previous cam.
      setUrl(item.text);
      Refresh();
      break;
    case DroppedItem::Kind::File:
      if (!OpenImageFile(item.text)) showNotice(QStringLiteral("  Dropped file is not a picture."));
      break;
    case DroppedItem::Kind::NotAnAddress:
      showNotice(QStringLiteral("  Dropped text is not a web address."));
      break;
  }
}

void WebCam::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutViewer();
  sharpenView();
}

void WebCam::imgMain_PictureLoad() { layoutViewer(); }

void WebCam::layoutViewer() {
  // The geometry set below discards any shift by the arrow keys, so the remembered offset has to
  // start from zero with it.
  m_keyOffsetTwips = {};
  const int tbH = tbMain->sizeHint().height();
  // Done for a hidden toolbar too, so that showToolBarOver finds it in place and at the current
  // width.
  tbMain->setGeometry(0, 0, width(), tbH);
  viewerlayout::Input in;
  in.width = viewerlayout::toTwips(width());
  in.height = viewerlayout::toTwips(height());
  in.toolBarVisible = m_showToolBar;
  in.toolBarHeight = viewerlayout::toTwips(tbH);
  in.originalSize = m_originalSize;
  // With no picture loaded the view's present size stands in, so an empty view in original-size
  // mode keeps its size.
  const QSize natural = imgMain->Picture().isNull() ? imgMain->size() : imgMain->Picture().size();
  in.pictureWidth = viewerlayout::toTwips(natural.width());
  in.pictureHeight = viewerlayout::toTwips(natural.height());
  in.thumbnailMode = m_thumbnailMode;
  in.debugShown = txtDebug->isVisible();
  in.pictureAlone = m_pictureAlone;
  const viewerlayout::Result r = viewerlayout::compute(in);

  imgMain->setGeometry(viewerlayout::toPixels(r.picture));
  lblURl->setGeometry(viewerlayout::toPixels(r.urlStrip));
  txtDebug->setGeometry(viewerlayout::toPixels(r.debugLog));
  tvMain->setGeometry(viewerlayout::toPixels(r.thumbnails));
  const QRect status = viewerlayout::toPixels(r.status);
  // Takes only position and width from the layout; the strip keeps the height it fixed for itself.
  lbl->setGeometry(status.x(), status.y(), status.width(), lbl->height());
  QList<QLine> frame;
  if (r.linesVisible)
    for (const QLine& line : r.lines) frame.append(viewerlayout::toPixels(line));
  // Every live frame comes through here: raising or repainting what has not
  // changed would redraw the toolbar and the status line each time.
  if (!onTop(lbl, tbMain)) {
    // The toolbar is raised second and ends up topmost, the order that onTop checks for.
    lbl->raise();
    tbMain->raise();
  }
  if (frame != m_frame) {
    m_frame = frame;
    update();
  }
}

// Qt keeps child widgets in stacking order with the topmost last, so the last two widgets decide.
// Timers, actions and other children that are not widgets are skipped, and prepending restores the
// order from below to top.
bool WebCam::onTop(const QWidget* below, const QWidget* top) const {
  QList<const QWidget*> last;
  const QObjectList& all = children();
  for (auto it = all.crbegin(); it != all.crend() && last.size() < 2; ++it)
    if ((*it)->isWidgetType()) last.prepend(static_cast<const QWidget*>(*it));
  return last == QList<const QWidget*>{below, top};
}

void WebCam::paintEvent(QPaintEvent*) {
  // The lines are already in pixels, and there are none unless the layout asked for a frame.
  if (m_frame.isEmpty()) return;
  QPainter painter(this);
  painter.setPen(Qt::white);
  painter.drawLines(m_frame);
}
