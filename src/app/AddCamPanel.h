#pragma once

#include <QWidget>
#include <functional>

class CamList;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class PageFetcher;

// The add-cam panel: the user enters a cam and "Add It" adds it to the cam
// list and, when asked, submits it to the online cam directory.
class AddCamPanel : public QWidget {
  Q_OBJECT
 public:
  // AddCam(name, URL field, category) is the cam list's.
  using AddCamFn = std::function<void(const QString& t, const QString& u, const QString& p)>;
  explicit AddCamPanel(AddCamFn addCam, QWidget* parent = nullptr);
  explicit AddCamPanel(CamList* cList, QWidget* parent = nullptr);

  // The fields as a new cam starts: category "General", name "New", URL
  // "http://", no extra header. The submission tick is kept.
  void Reset();

 Q_SIGNALS:
  // A cam passed validation and went to the cam list; the list is due again.
  void Added();
  // The directory answered a submission: the text for the status line.
  void submissionAnswered(const QString& status);

 public Q_SLOTS:
  void cmdAdd_Click();
  void txtHead_Change();
  // A cam with a login, like one with an extra header, is never submitted.
  void updateSubmission();

 protected:
  void showEvent(QShowEvent* event) override;
  // Enter in a one-line field or the category box presses "Add It".
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QLabel* label(int index, const QString& caption, int left, int top, int width, int room = 2175);

  AddCamFn m_addCam;
  QComboBox* cmbCat;
  QLineEdit* txtName;
  QLineEdit* txtUrl;
  QLineEdit* txtUser;
  QLineEdit* txtPassword;
  QPlainTextEdit* txtHead;
  QCheckBox* chkAdd;
  QPushButton* cmdAdd;
  PageFetcher* HTTP1;
};
