#pragma once

#include <QString>
#include <QWidget>

// A one-line strip that shows the text last printed into it at its top edge,
// left-aligned or centred. Tag() is that text; empty means the strip is blank.
class TextStrip : public QWidget {
  Q_OBJECT
 public:
  explicit TextStrip(QWidget* parent = nullptr);

  // Printing clears the note.
  void print(const QString& text, bool centred);
  QString Tag() const { return m_tag; }
  // A second, dimmer text at the right end; not part of the tag.
  void setNote(const QString& note);
  QString note() const { return m_note; }
  bool centred() const { return m_centred; }

 Q_SIGNALS:
  void Click();
  // Every text printed, as it is printed.
  void Printed(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QString m_tag;
  QString m_note;
  bool m_centred = false;
};
