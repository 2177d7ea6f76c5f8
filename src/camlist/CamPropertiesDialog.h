#pragma once

#include <QDialog>

class CamList;
class IniFile;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// The modal properties dialog of one cam. Update replaces the cam in the
// list by the edited values; Cancel leaves the list alone.
class CamPropertiesDialog final : public QDialog {
  Q_OBJECT
 public:
  explicit CamPropertiesDialog(CamList& list, QWidget* parent = nullptr);

  void setCam(const QString& caption, const QString& category, const QString& name,
              const QString& url, const QString& extra);
  // Where the cam's stream settings (sub-stream, UDP) are kept; without it the
  // boxes for them are disabled. Call before setCam().
  void setStreamSettings(IniFile* settings);

  QComboBox* cmbCat = nullptr;
  QLineEdit* txtName = nullptr;
  QLineEdit* txtUrl = nullptr;
  QLineEdit* txtUser = nullptr;
  QLineEdit* txtPassword = nullptr;  // empty: the stored password stays
  QPlainTextEdit* txtExtra = nullptr;
  // A second, smaller stream of the cam, played on the wall.
  QLineEdit* txtSubUrl = nullptr;
  QCheckBox* chkUdp = nullptr;
  QPushButton* cmdGo = nullptr;
  QPushButton* cmdCan = nullptr;

 public Q_SLOTS:
  void cmdGo_Click();
  void cmdCan_Click();

 private:
  // Header lines travel with CR LF; the box shows plain line breaks.
  QString extraText() const;
  // The address with "user@" from the boxes; the password goes to the keyring.
  QString urlText() const;

  CamList& m_list;
  IniFile* m_streams = nullptr;
  QString m_field;  // the URL field the cam had when the dialog opened
};
