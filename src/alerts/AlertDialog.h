#pragma once

#include <QDialog>

#include "alerts/AlertSettings.h"

class QCheckBox;
class QComboBox;
class QSpinBox;
class QTimeEdit;
class QDoubleSpinBox;

// One cam's alerts: change (sensitivity, region, quiet hours, hold) and
// down/back (minutes). The mask is drawn elsewhere; here it is only used or not.
class AlertDialog : public QDialog {
  Q_OBJECT
 public:
  AlertDialog(const QString& camName, const AlertSettings& settings, QWidget* parent = nullptr);

  AlertSettings settings() const;

 private:
  AlertSettings m_settings;
  QCheckBox* m_chkChange;
  QComboBox* m_cmbSensitivity;
  QCheckBox* m_chkRegion;
  QDoubleSpinBox* m_region[4];
  QCheckBox* m_chkMask;
  QCheckBox* m_chkQuiet;
  QTimeEdit* m_quietFrom;
  QTimeEdit* m_quietUntil;
  QSpinBox* m_hold;
  QCheckBox* m_chkDown;
  QSpinBox* m_downMinutes;
};
