/*
 * Builds the form for one cam's alert settings and reads the edited values back. The constructor
 * fills the widgets from the given AlertSettings. settings() starts from a copy of those and
 * overwrites what the form shows, so the URL field, which has no widget, passes through unchanged.
 * The mask is drawn in a separate MaskEditor, opened from a button; the form itself holds only
 * whether the mask is used.
 */
#include "alerts/AlertDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>

#include "alerts/MaskEditor.h"

namespace {

// Returns the widget with its own type, so that it can be created, named and assigned to its
// member in one expression.
template <class T>
T* named(T* widget, const char* name) {
  widget->setObjectName(QLatin1String(name));
  return widget;
}

}  // namespace

AlertDialog::AlertDialog(const QString& camName, const AlertSettings& settings, QWidget* parent)
    : QDialog(parent), m_settings(settings), m_camName(camName) {
  setObjectName(QStringLiteral("frmAlerts"));
  setWindowTitle(tr("Alerts - %1").arg(camName));
  auto* form = new QFormLayout(this);

  m_chkChange = named(new QCheckBox(tr("Alert on change"), this), "chkChange");
  m_chkChange->setChecked(settings.onChange);
  form->addRow(m_chkChange);
  m_cmbSensitivity = named(new QComboBox(this), "cmbSensitivity");
  // The order has to match the values of Sensitivity, because the index is cast from the enum on
  // the next line and back to it in settings().
  m_cmbSensitivity->addItems({tr("Low"), tr("Medium"), tr("High")});
  m_cmbSensitivity->setCurrentIndex(int(settings.sensitivity));
  form->addRow(tr("Sensitivity:"), m_cmbSensitivity);

  m_chkRegion =
      named(new QCheckBox(tr("Only this part of the picture (left, top, width, height):"), this),
            "chkRegion");
  // An empty region means no limit and shows as an unticked box over the full rectangle 0, 0, 1,
  // 1. The numbers are fractions of the picture: 0.5 in all four boxes is its lower right quarter.
  m_chkRegion->setChecked(!settings.region.isEmpty());
  form->addRow(m_chkRegion);
  auto* regionRow = new QHBoxLayout;
  const QRectF region = settings.region.isEmpty() ? QRectF(0, 0, 1, 1) : settings.region;
  const double values[4] = {region.x(), region.y(), region.width(), region.height()};
  for (int i = 0; i < 4; ++i) {
    m_region[i] = new QDoubleSpinBox(this);
    m_region[i]->setObjectName(QStringLiteral("spnRegion%1").arg(i));
    m_region[i]->setRange(0, 1);
    m_region[i]->setSingleStep(0.05);
    m_region[i]->setValue(values[i]);
    regionRow->addWidget(m_region[i]);
  }
  form->addRow(regionRow);
  m_chkMask = named(new QCheckBox(tr("Only where the cam's mask is set"), this), "chkMask");
  m_chkMask->setChecked(settings.useMask);
  auto* editMask = named(new QPushButton(tr("Edit Mask..."), this), "btnMaskEdit");
  connect(editMask, &QPushButton::clicked, this, &AlertDialog::editMask);
  form->addRow(m_chkMask, editMask);

  m_chkQuiet = named(new QCheckBox(tr("Quiet hours:"), this), "chkQuiet");
  // Quiet hours count as on only when both ends are valid. The 22:00 and 07:00 used below are
  // starting values for the editors and are not stored while the box is unticked.
  m_chkQuiet->setChecked(settings.quietFrom.isValid() && settings.quietUntil.isValid());
  m_quietFrom =
      named(new QTimeEdit(settings.quietFrom.isValid() ? settings.quietFrom : QTime(22, 0), this),
            "tmeQuietFrom");
  m_quietUntil =
      named(new QTimeEdit(settings.quietUntil.isValid() ? settings.quietUntil : QTime(7, 0), this),
            "tmeQuietUntil");
  for (QTimeEdit* edit : {m_quietFrom, m_quietUntil})
    edit->setDisplayFormat(QStringLiteral("HH:mm"));
  auto* quietRow = new QHBoxLayout;
  quietRow->addWidget(m_quietFrom);
  quietRow->addWidget(m_quietUntil);
  form->addRow(m_chkQuiet, quietRow);

  m_hold = named(new QSpinBox(this), "spnHold");
  // The range is set before the value, because a spin box stops at 99 by default and would cut a
  // wait of 600 s to 99. The limit is one day, 86400 s.
  m_hold->setRange(0, 24 * 3600);
  m_hold->setSuffix(tr(" s"));
  m_hold->setValue(settings.holdSeconds);
  form->addRow(tr("Wait after an alert:"), m_hold);

  m_chkDown =
      named(new QCheckBox(tr("Alert when the cam is down, and when it is back"), this), "chkDown");
  m_chkDown->setChecked(settings.onDown);
  form->addRow(m_chkDown);
  m_downMinutes = named(new QSpinBox(this), "spnDownMinutes");
  // One minute to one week, which is 10080 minutes, and again set ahead of the value.
  m_downMinutes->setRange(1, 7 * 24 * 60);
  m_downMinutes->setSuffix(tr(" min"));
  m_downMinutes->setValue(settings.downMinutes);
  form->addRow(tr("Down after:"), m_downMinutes);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName(QStringLiteral("buttons"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  form->addRow(buttons);
}

AlertSettings AlertDialog::settings() const {
  AlertSettings s = m_settings;
  s.onChange = m_chkChange->isChecked();
  s.sensitivity = Sensitivity(m_cmbSensitivity->currentIndex());
  // Cleared first, so unticking the box drops a region that was stored before.
  s.region = QRectF();
  if (m_chkRegion->isChecked()) {
    // With left 0.8 and width 0.5 the right edge lies at 1.3, and the cut leaves a width of 0.2. A
    // width or height of 0 gives an empty region, which is the same as having none.
    const QRectF r(m_region[0]->value(), m_region[1]->value(), m_region[2]->value(),
                   m_region[3]->value());
    // Cut to the picture, so what is stored reads back the same.
    s.region = r.intersected(QRectF(0, 0, 1, 1));
  }
  s.useMask = m_chkMask->isChecked();
  // Invalid times stand for no quiet hours, which the constructor shows as an unticked box. The
  // start may be later than the end, as in 22:00 to 07:00, so the two are not put in order here.
  s.quietFrom = m_chkQuiet->isChecked() ? m_quietFrom->time() : QTime();
  s.quietUntil = m_chkQuiet->isChecked() ? m_quietUntil->time() : QTime();
  s.holdSeconds = m_hold->value();
  s.onDown = m_chkDown->isChecked();
  s.downMinutes = m_downMinutes->value();
  return s;
}

void AlertDialog::editMask() {
  auto* editor = new MaskEditor(m_camName, m_settings.urlField, m_picture, this);
  // open() returns at once while the editor is still showing, so the editor lives on the heap and
  // deletes itself when closed. Until then this dialog owns it as its parent.
  editor->setAttribute(Qt::WA_DeleteOnClose);
  // A mask just drawn is meant to be used.
  connect(editor, &QDialog::accepted, m_chkMask, [this] { m_chkMask->setChecked(true); });
  editor->open();
}
