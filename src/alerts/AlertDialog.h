#pragma once

#include <QDialog>
#include <QImage>

#include "alerts/AlertSettings.h"

class QCheckBox;
class QComboBox;
class QSpinBox;
class QTimeEdit;
class QDoubleSpinBox;

// One cam's alerts: change (sensitivity, region, quiet hours, hold) and
// down/back (minutes). Its Edit Mask button opens the mask editor over the
// cam's current picture, given by setPicture.
class AlertDialog : public QDialog {
  Q_OBJECT
 public:
  AlertDialog(const QString& camName, const AlertSettings& settings, QWidget* parent = nullptr);

  AlertSettings settings() const;
  void setPicture(const QImage& picture) { m_picture = picture; }

 private Q_SLOTS:
  void editMask();

 private:
  AlertSettings m_settings;
  QString m_camName;
  QImage m_picture;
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
