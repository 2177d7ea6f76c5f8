#pragma once

#include <QList>
#include <QWidget>

// One day as a strip: a tick for each picture at its time of day, gaps where
// the cam was down, an orange mark above the ticks for each alert, and a
// cursor on the current picture. Drag or click to
// scrub; Left/Right step one picture, Page Up/Down a tenth of the day's
// pictures, Home/End jump to the first and last.
class TimelineStrip : public QWidget {
  Q_OBJECT

 public:
  explicit TimelineStrip(QWidget* parent = nullptr);

  // Milliseconds since midnight, in ascending order.
  void setTimes(QList<int> msOfDay);
  int count() const { return int(m_times.size()); }
  int current() const { return m_current; }
  void setCurrent(int index);
  // The index of the last picture at or before msOfDay (the first when none).
  int indexAt(int msOfDay) const;
  int timeOf(int index) const { return m_times.value(index); }

  // The day's alerts, milliseconds since midnight, in any order.
  void setMarks(QList<int> msOfDay);
  QList<int> marks() const { return m_marks; }
  // Where a time of day is drawn, in pixels from the left edge.
  int xOf(int msOfDay) const;
  // The colour marks are painted in, the same as an alerting tile's border.
  static QColor markColor();

  QSize sizeHint() const override { return {600, 36}; }

 Q_SIGNALS:
  void currentChanged(int index);
  // Every tick has been placed for the present width.
  void ticksPlaced(int pictures);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void placeTicks();
  int msAt(int x) const;
  void scrubTo(int x);

  QList<int> m_times;
  QList<int> m_marks;
  QList<quint16> m_columns;  // pictures per pixel column
  int m_current = -1;
};
