#pragma once

#include <QDialog>

class QTabWidget;

// The About window: "About" with the program's name and web site, and
// "What's New" with the release notes.
class AboutDialog : public QDialog {
  Q_OBJECT
 public:
  explicit AboutDialog(QWidget* parent = nullptr);

  static QString releaseNotes();

 Q_SIGNALS:
  // A label was clicked; the host opens the address.
  void linkRequested(const QString& url);

 public Q_SLOTS:
  void lbl_Click(int index);

 private:
  QTabWidget* m_tabMain;
};
