#pragma once

#include <QLabel>
#include <QMouseEvent>

// The image-number label; it reports which button and keys went down on it.
class PicLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;

 Q_SIGNALS:
  void MouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift);

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    Q_EMIT MouseDown(event->button(), event->modifiers());
    QLabel::mousePressEvent(event);
  }
};
