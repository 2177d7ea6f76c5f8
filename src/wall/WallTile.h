#pragma once

#include <QWidget>

class QAction;
class QMenu;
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
  // Redraws only the texts that change with the clock: the age and the countdown.
  void updateTexts();

  // An alert of the tile's cam: a coloured border for 10 s.
  static constexpr int kAlertBorderMs = 10000;
  void flagAlert();
  bool alerting() const;

  QMenu* mnuTile = nullptr;
  QAction* mnuTileRemove = nullptr;
  QAction* mnuTileRefresh = nullptr;
  QAction* mnuTileOpen = nullptr;

 Q_SIGNALS:
  void removeRequested();
  void openRequested();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  TileFeed* m_feed;
  QTimer* m_alertTimer;
};
