#pragma once

#include <QList>
#include <QPointer>
#include <QThreadPool>
#include <QWidget>
#include <functional>

#include "common/StreamPrefs.h"
#include "wall/HostLimiter.h"
#include "wall/WallPrefs.h"

class AlertCenter;
class QAction;
class QLabel;
class QTimer;
class RefreshMenu;
class WallTile;

// The cam wall: a window of tiles, each watching one cam on its own countdown,
// laid out as the most nearly square grid and reflowed as the window changes.
// Cams come from the host (a category, the favorites) or are dragged in from
// the cam tree.
class WallWindow : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxTiles = WallPrefs::kMaxTiles;
  static constexpr int kGap = 2;

  explicit WallWindow(QWidget* parent = nullptr);
  ~WallWindow() override;

  // Replaces every tile. Past kMaxTiles, cams are dropped.
  void setCams(const QList<WallCam>& cams);
  // False when the wall is full.
  bool addCam(const WallCam& cam);
  void removeTile(WallTile* tile);
  QList<WallCam> cams() const;
  QList<WallTile*> tiles() const { return m_tiles; }
  // Alerts of the tiles' cams: their feeds go to it, and an alerting tile is flagged.
  void setAlerts(AlertCenter* alerts);

  // Seconds between the fetches of each tile.
  void setPeriod(int seconds);
  int period() const { return m_period; }
  void setNewOnly(bool value);

  // Full screen on and off (F11; Escape leaves).
  void toggleFullScreen();

  HostLimiter& limiter() { return m_limiter; }
  // What a cam plays on the wall beyond its URL field (a sub-stream, UDP), for
  // the tiles made from then on.
  void setStreamPrefs(std::function<StreamPrefs(const QString& url)> lookup) {
    m_streamPrefs = std::move(lookup);
  }

  // The wall's refresh periods, offered on its background.
  RefreshMenu* mnuWallPeriod = nullptr;

 Q_SIGNALS:
  // A tile asks to be shown in the viewer.
  void openInViewer(const QString& url);
  // A tile was made (before its feed starts).
  void tileMade(WallTile* tile);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  void follow(WallTile* tile);
  WallTile* makeTile(const WallCam& cam);
  void reflow();
  void startAll();
  void stopAll();
  // Tiles no one can see (a minimised wall, off every screen) decode less.
  void updateShown();

  HostLimiter m_limiter;
  QPointer<AlertCenter> m_alerts;
  // The tiles decode on a few shared threads: 64 tiles need no 64 threads, nor
  // 64 heaps of decoded pictures.
  QThreadPool m_decoders;
  QList<WallTile*> m_tiles;
  QLabel* m_hint;
  QTimer* m_clock;  // redraws ages and countdowns once a second
  QAction* m_full;
  QAction* m_leaveFull;
  std::function<StreamPrefs(const QString&)> m_streamPrefs;
  int m_period = 30;
  bool m_newOnly = true;
};
