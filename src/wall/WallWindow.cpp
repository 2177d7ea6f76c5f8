/*
 * Runs the wall: makes a tile with its own feed for each cam, lays the tiles out over the window,
 * and starts and stops their feeds as the window is shown and hidden. setCams, addCam and a drop
 * all reach makeTile, which hands a new feed the wall's settings, while later changes of period or
 * new-only also go to the tiles in m_tiles. A change of that list must be followed by reflow,
 * since it places the tiles and, through updateShown, tells the feeds whether they can be seen.
 */
#include "wall/WallWindow.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMimeData>
#include <QScreen>
#include <QThread>
#include <QTimer>
#include <algorithm>

#include "alerts/AlertCenter.h"
#include "camlist/CamDrag.h"
#include "common/Dialogs.h"
#include "net/CamUrl.h"
#include "viewer/RefreshMenu.h"
#include "wall/TileFeed.h"
#include "wall/WallGrid.h"
#include "wall/WallTile.h"

WallWindow::WallWindow(QWidget* parent)
    : QWidget(parent, Qt::Window), m_hint(new QLabel(this)), m_clock(new QTimer(this)) {
  setObjectName(QStringLiteral("frmWall"));
  setWindowTitle(QStringLiteral("Ovisto - Wall"));
  // With 8 processor threads the tiles share two decoding threads, with one they share one.
  m_decoders.setMaxThreadCount(QThread::idealThreadCount() > 1 ? 2 : 1);
  setAcceptDrops(true);
  setAutoFillBackground(true);
  QPalette dark = palette();
  dark.setColor(QPalette::Window, QColor(12, 12, 12));
  dark.setColor(QPalette::WindowText, QColor(200, 200, 200));
  setPalette(dark);
  resize(960, 540);

  m_hint->setObjectName(QStringLiteral("lblWallHint"));
  m_hint->setAlignment(Qt::AlignCenter);
  m_hint->setText(QStringLiteral("Drag cams or a category here from the cam list."));

  m_clock->setInterval(1000);
  connect(m_clock, &QTimer::timeout, this, [this] {
    // Runs between startAll and stopAll only, so a closed wall redraws nothing.
    for (WallTile* tile : std::as_const(m_tiles)) tile->updateTexts();
  });

  m_full = new QAction(QStringLiteral("Full Screen"), this);
  m_full->setObjectName(QStringLiteral("actWallFull"));
  m_full->setShortcut(QKeySequence(Qt::Key_F11));
  connect(m_full, &QAction::triggered, this, &WallWindow::toggleFullScreen);
  // A shortcut works only once its action is added to a widget; being the widget's child is not
  // enough.
  addAction(m_full);
  m_leaveFull = new QAction(this);
  m_leaveFull->setObjectName(QStringLiteral("actWallLeaveFull"));
  m_leaveFull->setShortcut(QKeySequence(Qt::Key_Escape));
  connect(m_leaveFull, &QAction::triggered, this, [this] {
    // Without this test Escape would switch full screen on, as toggleFullScreen only flips the
    // state.
    if (isFullScreen()) toggleFullScreen();
  });
  addAction(m_leaveFull);
  mnuWallPeriod = new RefreshMenu(this);
  mnuWallPeriod->setObjectName(QStringLiteral("mnuWallPeriod"));
  mnuWallPeriod->setTitle(QStringLiteral("Refresh Every"));
  connect(mnuWallPeriod, &RefreshMenu::Selected, this, [this](int index) {
    // Apart from kCustom, the index is itself the number of seconds.
    if (index != RefreshMenu::kCustom) return setPeriod(index);
    if (const std::optional<int> seconds = RefreshMenu::askCustom(this)) setPeriod(*seconds);
    // When askCustom gives no number, the tick goes back to the period still in force.
    mnuWallPeriod->tickPeriod(m_period);
  });
  reflow();
}

// The tiles are looked up as child widgets rather than in m_tiles, because one that removeTile
// took off the list may still be waiting for its deletion.
WallWindow::~WallWindow() {
  stopAll();
  // The tiles' decoders use m_decoders, which goes before the child widgets do.
  qDeleteAll(findChildren<WallTile*>(Qt::FindDirectChildrenOnly));
}

// Flips the full-screen bit alone, so a maximised wall is maximised again when full screen ends.
void WallWindow::toggleFullScreen() { setWindowState(windowState() ^ Qt::WindowFullScreen); }

WallTile* WallWindow::makeTile(const WallCam& cam) {
  auto* feed = new TileFeed(cam.name, cam.url, m_limiter, &m_decoders);
  feed->setPeriod(m_period);
  feed->setNewOnly(m_newOnly);
  // Looked up by the feed's own address, and set here because callers start the feed only after
  // makeTile returns.
  if (m_streamPrefs) {
    const StreamPrefs prefs = m_streamPrefs(feed->url());
    feed->setSubStream(prefs.sub);
    feed->setUdp(prefs.udp);
  }
  auto* tile = new WallTile(feed, this);
  connect(tile, &WallTile::removeRequested, this, [this, tile] { removeTile(tile); });
  connect(tile, &WallTile::openRequested, this,
          [this, tile] { Q_EMIT openInViewer(tile->feed()->url()); });
  // Covers tiles made after setAlerts; those made before it are followed there.
  if (m_alerts) follow(tile);
  tile->show();
  // The tile is not in m_tiles yet, so a slot that calls tiles() or cams() does not find it.
  Q_EMIT tileMade(tile);
  return tile;
}

void WallWindow::follow(WallTile* tile) {
  QString name = tile->feed()->name();
  // The name is captured by value, so the callback does not reach back into the tile.
  m_alerts->follow(&tile->feed()->camFeed(), [name](const QString&) { return name; });
}

void WallWindow::setAlerts(AlertCenter* alerts) {
  m_alerts = alerts;
  for (WallTile* tile : std::as_const(m_tiles)) follow(tile);
  connect(alerts, &AlertCenter::alerted, this, [this](const Alert& alert) {
    // The loop goes on after a match, as setCams lets two tiles show the same address.
    for (WallTile* tile : std::as_const(m_tiles))
      if (tile->feed()->url() == alert.urlField) tile->flagAlert();
  });
}

void WallWindow::setCams(const QList<WallCam>& cams) {
  stopAll();
  qDeleteAll(m_tiles);
  m_tiles.clear();
  for (const WallCam& cam : cams) {
    if (m_tiles.size() >= kMaxTiles) break;
    m_tiles.append(makeTile(cam));
  }
  reflow();
  // On a hidden wall the new feeds stay stopped until showEvent starts them.
  if (isVisible()) startAll();
}

bool WallWindow::addCam(const WallCam& cam) {
  if (m_tiles.size() >= kMaxTiles) return false;
  WallTile* tile = makeTile(cam);
  m_tiles.append(tile);
  // Comes before the start, so the feed already knows whether its tile is in sight.
  reflow();
  // The clock needs no start here: it has been running since the wall was shown.
  if (isVisible()) tile->feed()->start();
  return true;
}

void WallWindow::removeTile(WallTile* tile) {
  // A second request for the same tile ends here, so it is not stopped and deleted twice.
  if (!m_tiles.removeOne(tile)) return;
  tile->feed()->stop();
  tile->hide();
  // Deletion waits for the event loop because this may be running inside the tile's own
  // removeRequested signal.
  tile->deleteLater();
  reflow();
}

QList<WallCam> WallWindow::cams() const {
  QList<WallCam> out;
  for (const WallTile* tile : m_tiles) out.append({tile->feed()->name(), tile->feed()->url()});
  return out;
}

void WallWindow::setPeriod(int seconds) {
  // Zero and negative periods become one second.
  m_period = std::max(1, seconds);
  mnuWallPeriod->tickPeriod(m_period);
  for (WallTile* tile : std::as_const(m_tiles)) tile->feed()->setPeriod(m_period);
}

void WallWindow::setNewOnly(bool value) {
  m_newOnly = value;
  for (WallTile* tile : std::as_const(m_tiles)) tile->feed()->setNewOnly(value);
}

void WallWindow::reflow() {
  m_hint->setGeometry(rect());
  m_hint->setVisible(m_tiles.isEmpty());
  const QList<QRect> cells = wallgrid::cells(int(m_tiles.size()), size(), kGap);
  // Tiles and cells are matched by index, so the order of m_tiles is the order on the wall.
  for (qsizetype i = 0; i < m_tiles.size(); ++i) m_tiles[i]->setGeometry(cells[i]);
  updateShown();
}

void WallWindow::updateShown() {
  const bool seen = isVisible() && !isMinimized();
  const QList<QScreen*> screens = QGuiApplication::screens();
  for (WallTile* tile : std::as_const(m_tiles)) {
    // Taken in global coordinates, which is why moveEvent has to call this too. On a single screen
    // 1920 wide, a tile whose left edge is at 1900 still counts as seen, one at 1920 does not.
    const QRect at(tile->mapToGlobal(QPoint()), tile->size());
    const bool onScreen = std::any_of(screens.cbegin(), screens.cend(), [&at](const QScreen* s) {
      return s->geometry().intersects(at);
    });
    tile->feed()->setHidden(!seen || !onScreen);
  }
}

void WallWindow::startAll() {
  for (WallTile* tile : std::as_const(m_tiles)) tile->feed()->start();
  m_clock->start();
}

void WallWindow::stopAll() {
  m_clock->stop();
  for (WallTile* tile : std::as_const(m_tiles)) tile->feed()->stop();
}

void WallWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  reflow();
}

void WallWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Known before the streams open, so they open as they are to play.
  updateShown();
  // A spontaneous show comes from the window system, as on restoring a minimised window; the feeds
  // were not stopped then and need no start.
  if (!event->spontaneous()) startAll();
}

void WallWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (!event->spontaneous()) stopAll();
  // Minimised by the desktop: the tiles go on, with little decoding.
  for (WallTile* tile : std::as_const(m_tiles)) tile->feed()->setHidden(true);
}

void WallWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Minimising and restoring change the window state, which updateShown reads through
  // isMinimized().
  if (event->type() == QEvent::WindowStateChange) updateShown();
}

void WallWindow::moveEvent(QMoveEvent* event) {
  QWidget::moveEvent(event);
  updateShown();
}

void WallWindow::contextMenuEvent(QContextMenuEvent* event) {
  mnuWallPeriod->popup(event->globalPos());
}

void WallWindow::dragEnterEvent(QDragEnterEvent* event) {
  // A drag not accepted on entering never reaches dropEvent.
  if (event->mimeData()->hasFormat(QString::fromLatin1(camdrag::mimeType())))
    event->acceptProposedAction();
}

void WallWindow::dropEvent(QDropEvent* event) {
  const camdrag::Cams dropped =
      camdrag::decode(event->mimeData()->data(QString::fromLatin1(camdrag::mimeType())));
  const QList<WallCam> present = cams();
  bool full = false;
  for (const auto& [name, url] : dropped) {
    // Normalised first, so the comparison and the new tile use the same form of the address.
    const WallCam cam{name, camurl::normalizeUrl(url)};
    if (present.contains(cam)) continue;  // already watched
    // addCam fails only on a full wall, so the remaining cams would not fit either.
    if (!addCam(cam)) {
      full = true;
      break;
    }
  }
  event->acceptProposedAction();
  // Said once per drop, however many did not fit.
  if (full)
    Dialogs::instance().message(this, QStringLiteral("The wall holds 64 cams."),
                                QStringLiteral("Wall"), Dialogs::Icon::Information);
}
