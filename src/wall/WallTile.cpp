/*
 * Draws one cam of the wall: its latest picture, with the name and age in a strip over the top,
 * the state in a strip over the bottom, and a border during an alert. The feed supplies the
 * picture and the texts. Its changed signal leads to updateTexts(), which redraws a strip only
 * where the text differs from the one last drawn; drawTop() and drawBottom() record that text. Its
 * refreshed signal redraws the whole tile. Menu choices and double clicks go out as signals,
 * except Refresh, which goes straight to the feed.
 */
#include "wall/WallTile.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>

#include "wall/TileFeed.h"
#include "wall/WallGrid.h"

namespace {
constexpr int kStrip = 18;  // height of the name and state strips
}

WallTile::WallTile(TileFeed* feed, QWidget* parent)
    : QWidget(parent), m_feed(feed), m_alertTimer(new QTimer(this)) {
  m_alertTimer->setSingleShot(true);
  m_alertTimer->setInterval(kAlertBorderMs);
  // This redraw takes the alert border away: the single-shot timer is no longer active by then, so
  // alerting() is false.
  connect(m_alertTimer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
  setObjectName(QStringLiteral("wallTile"));
  // Qt does not clear the background any more, so paintEvent() has to cover every pixel of its
  // region itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // As a child of the tile, the feed is deleted with it, so m_feed needs no delete of its own.
  feed->setParent(this);
  // A new state redraws the texts; only a new picture redraws the whole tile.
  connect(feed, &TileFeed::changed, this, &WallTile::updateTexts);
  connect(feed, &TileFeed::refreshed, this, qOverload<>(&QWidget::update));

  mnuTile = new QMenu(this);
  mnuTile->setObjectName(QStringLiteral("mnuTile"));
  mnuTileRemove = mnuTile->addAction(QStringLiteral("Remove"));
  mnuTileRemove->setObjectName(QStringLiteral("mnuTileRemove"));
  mnuTileRefresh = mnuTile->addAction(QStringLiteral("Refresh"));
  mnuTileRefresh->setObjectName(QStringLiteral("mnuTileRefresh"));
  mnuTile->addSeparator();
  mnuTileOpen = mnuTile->addAction(QStringLiteral("Open in Viewer"));
  mnuTileOpen->setObjectName(QStringLiteral("mnuTileOpen"));
  mnuTile->addSeparator();
  mnuTileRecord = mnuTile->addAction(QStringLiteral("Record"));
  mnuTileRecord->setObjectName(QStringLiteral("mnuTileRecord"));
  mnuTileRecord->setCheckable(true);
  // triggered is not emitted by setChecked(), so setRecordMark() can set the tick without asking
  // for a recording again.
  connect(mnuTileRecord, &QAction::triggered, this, &WallTile::recordRequested);
  connect(mnuTileRemove, &QAction::triggered, this, &WallTile::removeRequested);
  connect(mnuTileRefresh, &QAction::triggered, feed, &TileFeed::start);
  connect(mnuTileOpen, &QAction::triggered, this, &WallTile::openRequested);
}

QString WallTile::ageText() const { return tilestatus::age(m_feed->pictureAge()); }

QString WallTile::stateText() const {
  QString state = m_feed->stateText();
  if (m_paused.isEmpty()) return state;
  return state.isEmpty() ? m_paused : state + QStringLiteral(" - ") + m_paused;
}

void WallTile::setRecordMark(bool on, const QString& paused) {
  if (on == m_recording && paused == m_paused) return;
  m_recording = on;
  // A tile that is not recording keeps no pause text, whatever was passed.
  m_paused = on ? paused : QString();
  mnuTileRecord->setChecked(on);
  update(bottomStrip());  // the mark, and the pause in the state text
}

// After a partial draw the recorded text is nullopt, which differs from any text, so the strip is
// then redrawn.
void WallTile::updateTexts() {
  if (ageText() != m_drawnAge) update(topStrip());
  if (stateText() != m_drawnState) update(bottomStrip());
}

QRect WallTile::topStrip() const { return {0, 0, width(), kStrip}; }

QRect WallTile::bottomStrip() const { return {0, height() - kStrip, width(), kStrip}; }

void WallTile::flagAlert() {
  // An alert during an earlier one starts the time again, so the border lasts kAlertBorderMs from
  // the latest.
  m_alertTimer->start();
  update();
}

bool WallTile::alerting() const { return m_alertTimer->isActive(); }

void WallTile::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setClipRegion(event->region());
  const QImage& picture = m_feed->picture();
  // Without a picture this is an empty rectangle, and the loop below fills the whole region with
  // the background.
  const QRect at = picture.isNull() ? QRect() : wallgrid::fitted(picture.size(), rect());
  // Only the bars around the picture need the background.
  for (const QRect& bar : event->region().subtracted(at)) painter.fillRect(bar, QColor(24, 24, 24));
  if (!picture.isNull()) {
    // Decoded to the tile already; scaled here only when the tile has changed since.
    if (at.size() != picture.size()) painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(at, picture);
  }
  // A strip outside the region is neither shaded nor laid out again.
  const QRegion& region = event->region();
  // The flag passed on is true only when the region covers the entire strip. Otherwise part of the
  // old text may still be on screen, and the new one must not be recorded as drawn.
  if (region.intersects(topStrip()))
    drawTop(painter, QRegion(topStrip()).subtracted(region).isEmpty());
  if (region.intersects(bottomStrip()))
    drawBottom(painter, QRegion(bottomStrip()).subtracted(region).isEmpty());
  if (alerting()) {
    constexpr int kBorder = 4;
    painter.setPen(QPen(QColor(255, 150, 0), kBorder));
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on the line it draws, so the rectangle moves in by half the width to keep
    // the border inside the tile.
    painter.drawRect(rect().adjusted(kBorder / 2, kBorder / 2, -kBorder / 2, -kBorder / 2));
  }
}

void WallTile::drawTop(QPainter& painter, bool whole) {
  painter.fillRect(topStrip(), QColor(0, 0, 0, 150));
  painter.setPen(Qt::white);
  const QRect top(4, 0, width() - 8, kStrip);
  // Taken once, so the text measured, drawn and recorded is the same even if the age moves on
  // meanwhile.
  const QString age = ageText();
  const int ageWidth = age.isEmpty() ? 0 : fontMetrics().horizontalAdvance(age) + 8;
  const int room = top.width() - ageWidth;
  // The feed's name is fixed, so the shortened text holds until the room or the font changes. A
  // longer age, such as "10 s ago" after "9 s ago", can change the room.
  if (room != m_elidedFor || font() != m_elidedFont) {
    m_elidedName = fontMetrics().elidedText(m_feed->name(), Qt::ElideRight, room);
    m_elidedFor = room;
    m_elidedFont = font();
  }
  painter.drawText(top.adjusted(0, 0, -ageWidth, 0), Qt::AlignVCenter | Qt::AlignLeft,
                   m_elidedName);
  painter.drawText(top, Qt::AlignVCenter | Qt::AlignRight, age);
  m_drawnAge = whole ? std::optional<QString>(age) : std::nullopt;
}

void WallTile::drawBottom(QPainter& painter, bool whole) {
  painter.fillRect(bottomStrip(), QColor(0, 0, 0, 150));
  if (m_recording) {
    // A red dot at the bottom strip's right end.
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(220, 30, 30));
    // With a strip of 18 pixels the dot is 10 across and keeps 4 pixels from the tile's right and
    // bottom edges.
    painter.drawEllipse(QRect(width() - kStrip + 4, height() - kStrip + 4, kStrip - 8, kStrip - 8));
  }
  const QColor stateColour = m_feed->phase() == tilestatus::Phase::Failed ? QColor(255, 120, 100)
                             : m_feed->phase() == tilestatus::Phase::Live ? QColor(140, 230, 140)
                                                                          : QColor(Qt::white);
  painter.setPen(stateColour);
  const QString state = stateText();
  // While recording, the text gives up a further kStrip pixels on the right so that it does not
  // run under the dot.
  painter.drawText(QRect(4, height() - kStrip, width() - 8 - (m_recording ? kStrip : 0), kStrip),
                   Qt::AlignVCenter | Qt::AlignLeft, state);
  m_drawnState = whole ? std::optional<QString>(state) : std::nullopt;
}

// The fit is in device pixels: a tile of 200 by 150 at a ratio of 1.5 asks for 300 by 225.
void WallTile::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Decoded straight to the tile's size, never larger.
  m_feed->setFit((QSizeF(size()) * devicePixelRatioF()).toSize());
}

// popup() returns at once; the choice arrives later through the actions' triggered signals.
void WallTile::contextMenuEvent(QContextMenuEvent* event) { mnuTile->popup(event->globalPos()); }

void WallTile::mouseDoubleClickEvent(QMouseEvent*) { Q_EMIT openRequested(); }
