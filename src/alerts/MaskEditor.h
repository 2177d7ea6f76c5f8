#pragma once

#include <QDialog>
#include <QImage>
#include <QPoint>
#include <QWidget>

class QRadioButton;
class QSpinBox;
class QLabel;

// The canvas of the mask editor: the cam's picture with the mask over it, at
// the mask's own size. White mask pixels are watched; the rest is dimmed.
class MaskCanvas : public QWidget {
  Q_OBJECT
 public:
  enum class Tool { Paint, Erase, Rectangle };

  MaskCanvas(const QImage& picture, const QImage& mask, QWidget* parent = nullptr);

  void setTool(Tool tool) { m_tool = tool; }
  void setBrush(int diameter) { m_brush = diameter; }
  void fill(bool watched);
  QImage mask() const { return m_mask; }
  QSize sizeHint() const override { return m_mask.size(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void stroke(QPoint from, QPoint to);

  QImage m_picture;
  QImage m_mask;  // Grayscale8, the canvas's size
  Tool m_tool = Tool::Paint;
  int m_brush = 24;
  bool m_down = false;
  QPoint m_last;
  QPoint m_anchor;  // where a rectangle began
};

// A small dialog over the cam's current picture where the user paints and
// erases the watched part, or draws a rectangle of it; OK saves the mask file.
class MaskEditor : public QDialog {
  Q_OBJECT
 public:
  // picture: the cam's current picture, null when there is none yet.
  MaskEditor(const QString& camName, const QString& urlField, const QImage& picture,
             QWidget* parent = nullptr);

  QImage mask() const;
  void accept() override;

 private:
  QString m_urlField;
  MaskCanvas* m_canvas;
  QLabel* m_problem;
};
