#pragma once

#include <QDialog>

#include "record/RecordList.h"

class QDoubleSpinBox;
class QLineEdit;
class QSpinBox;

// Where recordings go and how long they are kept: the folder (empty: the
// program directory's, Browse picks it), the days and the gigabytes for all
// cams together.
class RecordSettings : public QDialog {
  Q_OBJECT

 public:
  explicit RecordSettings(const RecordList& list, QWidget* parent = nullptr);

  // The list it was made with, with the settings as the dialog shows them.
  RecordList result() const;

  void accept() override;

 private:
  void browse();

  RecordList m_list;
  QLineEdit* m_folder;
  QSpinBox* m_days;
  QDoubleSpinBox* m_gigabytes;
};
