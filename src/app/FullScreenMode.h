#pragma once

#include <QObject>
#include <QPointer>

class QWidget;
class WebCam;

// While the main window is full screen: the viewer shows the picture alone,
// and its toolbar comes down over the picture while the mouse is at the top
// edge of the screen, going again when the mouse leaves it.
class FullScreenMode : public QObject {
  Q_OBJECT
 public:
  explicit FullScreenMode(WebCam* viewer);

  void setActive(bool active);
  bool isActive() const { return m_active; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void followMouse(int y);

  WebCam* m_viewer;
  bool m_active = false;
  QList<QPointer<QWidget>> m_tracked;  // given mouse tracking for the while
};
