#pragma once

#include <QWidget>

// The handle between the cam list and the viewer. Dragging it reports how far
// the pointer has moved since the press; the window decides the new width.
class ColumnSplitter : public QWidget {
  Q_OBJECT
 public:
  explicit ColumnSplitter(QWidget* parent = nullptr);

 Q_SIGNALS:
  void dragStarted();
  // Pixels right of where the drag began (negative to the left).
  void dragged(int offset);
  void dragFinished();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  int m_pressX = 0;
  bool m_pressed = false;
};
