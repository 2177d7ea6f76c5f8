#pragma once

#include <QDialog>

#include "common/Dialogs.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Asks for the user name and password a server wants, naming the server and
// its realm. The password is hidden as it is typed.
class LoginDialog final : public QDialog {
  Q_OBJECT
 public:
  explicit LoginDialog(const Dialogs::LoginPrompt& prompt, QWidget* parent = nullptr);

  Dialogs::Login login() const;

 private:
  void updateOk();

  QLineEdit* m_user;
  QLineEdit* m_password;
  QCheckBox* m_remember;
  QPushButton* m_ok;
};
