/*
 * Builds the row of export controls and runs an export from them. The pictures come either from a
 * cam folder and day, set by setDay(), or from a list in memory, set by setPictures(); an empty
 * m_camFolder selects the list. startExport() asks for the file, gathers pictures and options and
 * starts m_job, whose signals then drive onProgress() and onFinished(). The outcome leaves through
 * done() as one line of text.
 */
#include "record/ExportPanel.h"

#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <algorithm>

#include "common/Dialogs.h"

namespace {
// The save dialog and withFilterExtension() must get this same list, since the chosen index refers
// to it.
const char kFilter[] =
    "MP4 video (*.mp4)|*.mp4|WebM video (*.webm)|*.webm|Animated GIF (*.gif)|*.gif";
}

ExportPanel::ExportPanel(QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  m_from = new QTimeEdit(QTime(0, 0), this);
  m_from->setObjectName(QStringLiteral("txtFrom"));
  m_from->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  m_to = new QTimeEdit(QTime(23, 59, 59), this);
  m_to->setObjectName(QStringLiteral("txtTo"));
  m_to->setDisplayFormat(QStringLiteral("HH:mm:ss"));
  m_fps = new QSpinBox(this);
  m_fps->setObjectName(QStringLiteral("txtFps"));
  m_fps->setRange(1, 120);
  m_fps->setValue(30);
  m_fps->setSuffix(QStringLiteral(" fps"));
  m_speedUp = new QSpinBox(this);
  m_speedUp->setObjectName(QStringLiteral("txtSpeedUp"));
  m_speedUp->setRange(0, 1000000);
  // Qt shows this text in place of the number at the minimum, so 0 reads as "every picture".
  m_speedUp->setSpecialValueText(QStringLiteral("every picture"));
  m_speedUp->setSuffix(QStringLiteral("x faster"));
  m_speedUp->setToolTip(QStringLiteral("Real seconds per second of video; 360 makes an hour 10 s"));
  m_stamp = new QCheckBox(QStringLiteral("Time stamp"), this);
  m_stamp->setObjectName(QStringLiteral("chkStamp"));
  m_export = new QPushButton(QStringLiteral("Export..."), this);
  m_export->setObjectName(QStringLiteral("cmdExport"));
  m_bar = new QProgressBar(this);
  m_bar->setObjectName(QStringLiteral("prgExport"));
  m_left = new QLabel(this);
  m_left->setObjectName(QStringLiteral("lblLeft"));
  m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
  m_cancel->setObjectName(QStringLiteral("cmdCancel"));
  // The range fields share one parent so that setPictures() can hide them in a single call.
  m_range = new QWidget(this);
  auto* range = new QHBoxLayout(m_range);
  range->setContentsMargins(0, 0, 0, 0);
  range->addWidget(new QLabel(QStringLiteral("From"), m_range));
  range->addWidget(m_from);
  range->addWidget(new QLabel(QStringLiteral("to"), m_range));
  range->addWidget(m_to);
  for (QWidget* w : {m_range, static_cast<QWidget*>(m_fps), static_cast<QWidget*>(m_speedUp),
                     static_cast<QWidget*>(m_stamp), static_cast<QWidget*>(m_export),
                     static_cast<QWidget*>(m_bar), static_cast<QWidget*>(m_left),
                     static_cast<QWidget*>(m_cancel)})
    row->addWidget(w);
  m_bar->hide();
  m_left->hide();
  m_cancel->hide();
  connect(m_export, &QPushButton::clicked, this, &ExportPanel::startExport);
  connect(m_cancel, &QPushButton::clicked, &m_job, &ExportJob::cancel);
  connect(&m_job, &ExportJob::progress, this, &ExportPanel::onProgress);
  connect(&m_job, &ExportJob::finished, this, &ExportPanel::onFinished);
}

void ExportPanel::setDay(const QString& camFolder, QDate day) {
  m_camFolder = camFolder;
  m_day = day;
  // Only one source is kept at a time: a day drops the pictures in memory, and setPictures()
  // clears the folder and day.
  m_pictures.clear();
  m_range->show();
  m_export->setEnabled(!camFolder.isEmpty() && day.isValid() && !m_job.isRunning());
}

void ExportPanel::setPictures(const QList<timelapse::Picture>& pictures, const QString& source) {
  m_camFolder.clear();
  m_day = {};
  m_pictures = pictures;
  m_source = source;
  m_range->hide();
  // The test for an empty list is needed because all_of is true when there is nothing to check.
  const bool timed = !pictures.isEmpty() &&
                     std::all_of(pictures.cbegin(), pictures.cend(),
                                 [](const timelapse::Picture& p) { return p.time.isValid(); });
  m_speedUp->setVisible(timed);
  m_stamp->setVisible(timed);
  if (!timed) {
    // startExport() reads these controls even while they are hidden, so values left from an
    // earlier list must be reset.
    m_speedUp->setValue(0);
    m_stamp->setChecked(false);
  }
  m_export->setEnabled(!pictures.isEmpty() && !m_job.isRunning());
}

void ExportPanel::startExport() {
  if (m_job.isRunning() || (m_camFolder.isEmpty() && m_pictures.isEmpty())) return;
  const Dialogs::SaveChoice choice =
      Dialogs::instance().saveFileAs(this, QStringLiteral("Export"), QString::fromLatin1(kFilter));
  if (choice.path.isEmpty()) return;
  // A negative filter index is treated as the first entry, MP4.
  m_out = Dialogs::withFilterExtension(choice.path, QString::fromLatin1(kFilter),
                                       std::max(0, choice.filterIndex));
  timelapse::Options options;
  options.fps = m_fps->value();
  options.speedUp = m_speedUp->value();
  options.timeStamp = m_stamp->isChecked();
  timelapse::Pictures pictures;
  if (m_camFolder.isEmpty()) {
    pictures.list = m_pictures;
  } else {
    options.from = QDateTime(m_day, m_from->time());
    // The field holds whole seconds, so 999 ms are added to take in the last one: 23:59:59 becomes
    // 23:59:59.999, still on the same day.
    options.to = QDateTime(m_day, m_to->time().addMSecs(999));
    pictures = timelapse::collect(m_camFolder, options.from, options.to);
  }
  if (pictures.list.isEmpty()) {
    // Nothing has been shown or disabled yet, so this way out has no controls to restore.
    Q_EMIT done(timelapse::errorText({timelapse::Error::NoPictures}, source(), m_out));
    return;
  }
  m_export->setEnabled(false);
  // A range of 0 to 0 makes the bar show a busy state until the first onProgress() sets the real
  // total.
  m_bar->setRange(0, 0);
  m_bar->show();
  m_left->show();
  m_left->clear();
  m_cancel->show();
  // m_out stays set during the run because onFinished() names the file in its message.
  m_job.start(timelapse::frames(pictures.list, options), m_out, options);
}

void ExportPanel::onProgress(int done, int total, int secondsLeft) {
  m_bar->setRange(0, total);
  m_bar->setValue(done);
  // A negative value means there is no estimate yet, and the label keeps its text.
  if (secondsLeft >= 0) m_left->setText(QStringLiteral("%1 s left").arg(secondsLeft));
}

void ExportPanel::onFinished(const timelapse::Result& result) {
  m_bar->hide();
  m_left->hide();
  m_cancel->hide();
  // The job clears its running flag before it emits finished, so a click from here on gets past
  // the check in startExport().
  m_export->setEnabled(true);
  if (!result.ok()) {
    Q_EMIT done(timelapse::errorText(result, source(), m_out));
    return;
  }
  QString text = QStringLiteral("Exported %1 frames to %2")
                     .arg(result.frames)
                     .arg(QDir::toNativeSeparators(m_out));
  if (result.skipped) text += QStringLiteral(" (%1 damaged pictures skipped)").arg(result.skipped);
  Q_EMIT done(text);
}
