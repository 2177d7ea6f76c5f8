#pragma once

#include <QFont>
#include <QWidget>
#include <optional>

class QAction;
class QMenu;
class QPainter;
class QTimer;
class TileFeed;

// One tile of the wall: draws its feed's latest picture with its shape kept,
// the cam's name, the picture's age and the feed's state.
class WallTile : public QWidget {
  Q_OBJECT
 public:
  WallTile(TileFeed* feed, QWidget* parent = nullptr);

  TileFeed* feed() const { return m_feed; }
  // The texts as drawn: name, age, state.
  QString ageText() const;
  QString stateText() const;
  // Redraws the strips whose texts changed since they were drawn: the age and
  // the countdown change with the clock, the state with the feed.
  void updateTexts();
  // The red mark of a recorded cam, and why its recording is paused ("Recording
  // paused: disk full"; empty while it records), drawn after the tile's state.
  void setRecordMark(bool on, const QString& paused = QString());
  bool recordMark() const { return m_recording; }

  // An alert of the tile's cam: a coloured border for 10 s.
  static constexpr int kAlertBorderMs = 10000;
  void flagAlert();
  bool alerting() const;

 Q_SIGNALS:
  void removeRequested();
  void openRequested();
  void recordRequested(bool on);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  QRect topStrip() const;
  QRect bottomStrip() const;
  // whole: the region holds all of the strip, so what it shows is known.
  void drawTop(QPainter& painter, bool whole);
  void drawBottom(QPainter& painter, bool whole);

  TileFeed* m_feed;
  // The tile's menu; its items are found by these names.
  QMenu* mnuTile = nullptr;
  QAction* mnuTileRemove = nullptr;
  QAction* mnuTileRefresh = nullptr;
  QAction* mnuTileOpen = nullptr;
  QAction* mnuTileRecord = nullptr;  // checkable; ticked by setRecordMark
  QTimer* m_alertTimer;
  bool m_recording = false;
  QString m_paused;
  // The texts as last drawn, so a second that changes nothing draws nothing;
  // none while a strip may show a mix of two.
  std::optional<QString> m_drawnAge;
  std::optional<QString> m_drawnState;
  // The name as elided for the room and font it had.
  QString m_elidedName;
  int m_elidedFor = -1;
  QFont m_elidedFont;
};
