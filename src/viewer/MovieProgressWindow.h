#pragma once

#include <QWidget>

class QProgressBar;

// The small always-on-top window that shows the progress of a movie save or
// load. It does not block the rest of the program.
class MovieProgressWindow : public QWidget {
  Q_OBJECT
 public:
  explicit MovieProgressWindow(QWidget* parent = nullptr);

  QProgressBar* pBar() const { return m_pBar; }
  void setProgress(int value, int maximum);

 private:
  QProgressBar* m_pBar;
};
