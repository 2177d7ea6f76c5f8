#pragma once

#include <QLabel>

// A one-line caption in a box sized for the original design font: the text
// shrinks until it fits the width, and is elided only past the smallest size,
// so captions (also those from a language file) stay readable with larger
// desktop fonts.
class FittedLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;

  // The font the text is drawn in at the label's present width.
  QFont fittedFont() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};
