/*
 * Lets the user browse and play one cam's recorded day. Choices run downwards: reload() fills the
 * cams, camChosen() the days, and dayChosen() calls openDay(), which loads the index into m_day
 * and the strip. From then on the strip's current index is the position that scrubbing, playing
 * and resizing share. A change of it runs showCurrent(), which asks m_loader for the file, and
 * onLoaded() puts the image up when it arrives. Indexes of the strip are used on m_day, so both
 * must hold the same times.
 */
#include "record/RecordingsWindow.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <utility>

#include "alerts/AlertFiles.h"
#include "common/ProgramDir.h"
#include "record/CamKey.h"
#include "record/ExportPanel.h"
#include "record/TimelineStrip.h"

namespace {
// 25 ticks a second. At 1000× one tick covers 40 s of the day, so pictures in between are passed
// over.
constexpr int kPlayTickMs = 40;
const int kSpeeds[] = {1, 10, 100, 1000};

// The day's alerts of the cam whose folder this is, in local time as the
// pictures are filed. alerts.log names a cam as the list does; its folder
// starts with the readable form of that name.
QList<int> alertMarks(const QString& camFolder, QDate day) {
  const QString folder = QFileInfo(camFolder).fileName();
  // Cut at the last dash, because the readable part may hold dashes itself: "front-door-x9" gives
  // "front-door". A name without a dash, or with its only dash in front, gets no marks.
  const qsizetype dash = folder.lastIndexOf(u'-');
  if (dash <= 0) return {};
  const QString readable = folder.left(dash);
  QList<int> marks;
  for (const AlertLog::Entry& e : AlertLog().entries()) {
    const QDateTime local = e.when.toLocalTime();
    if (local.date() == day && camkey::readable(e.camName) == readable)
      marks.append(local.time().msecsSinceStartOfDay());
  }
  return marks;
}
}  // namespace

RecordingsWindow::RecordingsWindow(QString root, QWidget* parent)
    : QWidget(parent, Qt::Window), m_root(std::move(root)) {
  setObjectName(QStringLiteral("frmRecordings"));
  setWindowTitle(QStringLiteral("Recordings"));
  m_cams = new QComboBox(this);
  m_cams->setObjectName(QStringLiteral("cmbCam"));
  m_days = new QComboBox(this);
  m_days->setObjectName(QStringLiteral("cmbDay"));
  m_view = new QLabel(this);
  m_view->setObjectName(QStringLiteral("imgRecording"));
  m_view->setAlignment(Qt::AlignCenter);
  m_view->setMinimumSize(320, 240);
  // Without this the label's size hint would follow its pixmap, and a large picture would push the
  // layout about. The minimum size above still holds.
  m_view->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  m_time = new QLabel(this);
  m_time->setObjectName(QStringLiteral("lblTime"));
  m_strip = new TimelineStrip(this);
  m_strip->setObjectName(QStringLiteral("tlDay"));
  m_play = new QPushButton(QStringLiteral("Play"), this);
  m_play->setObjectName(QStringLiteral("cmdPlay"));
  m_speed = new QComboBox(this);
  m_speed->setObjectName(QStringLiteral("cmbSpeed"));
  // The bare number is stored as item data; playTick() multiplies by it and never parses the
  // label.
  for (int s : kSpeeds) m_speed->addItem(QStringLiteral("%1\u00d7").arg(s), s);
  m_export = new ExportPanel(this);
  m_export->setObjectName(QStringLiteral("picExport"));
  m_status = new QLabel(this);
  m_status->setObjectName(QStringLiteral("lblStatus"));

  auto* pickers = new QHBoxLayout;
  pickers->addWidget(new QLabel(QStringLiteral("Cam"), this));
  pickers->addWidget(m_cams, 1);
  pickers->addWidget(new QLabel(QStringLiteral("Day"), this));
  pickers->addWidget(m_days);
  pickers->addWidget(m_time);
  auto* playRow = new QHBoxLayout;
  playRow->addWidget(m_play);
  playRow->addWidget(m_speed);
  playRow->addWidget(m_strip, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(pickers);
  layout->addWidget(m_view, 1);
  layout->addLayout(playRow);
  layout->addWidget(m_export);
  layout->addWidget(m_status);
  resize(800, 600);

  connect(m_cams, &QComboBox::currentIndexChanged, this, &RecordingsWindow::camChosen);
  connect(m_days, &QComboBox::currentIndexChanged, this, &RecordingsWindow::dayChosen);
  connect(m_strip, &TimelineStrip::currentChanged, this, &RecordingsWindow::showCurrent);
  connect(&m_loader, &PictureLoader::loaded, this, &RecordingsWindow::onLoaded);
  connect(m_play, &QPushButton::clicked, this, &RecordingsWindow::togglePlay);
  connect(&m_playTimer, &QTimer::timeout, this, &RecordingsWindow::playTick);
  connect(m_export, &ExportPanel::done, m_status, &QLabel::setText);
  m_playTimer.setInterval(kPlayTickMs);
  m_programFolder.addPath(programdir::path());
  connect(&m_programFolder, &QFileSystemWatcher::directoryChanged, this,
          &RecordingsWindow::programFolderChanged);
  reload();
}

void RecordingsWindow::showMarks() {
  // The stamp is taken before the log is read. An alert written in between then leaves a newer
  // stamp on the file, so the next folder change marks it instead of missing it.
  m_logStamp = QFileInfo(AlertLog().path()).lastModified();
  m_strip->setMarks(m_camFolder.isEmpty() ? QList<int>() : alertMarks(m_camFolder, m_day.day));
}

void RecordingsWindow::programFolderChanged() {
  // Compared for any difference, not for newer, so a log that was removed or replaced by an older
  // one also refreshes the marks.
  if (QFileInfo(AlertLog().path()).lastModified() != m_logStamp) showMarks();
}

void RecordingsWindow::reload() {
  // Filling the box would fire currentIndexChanged by itself when the first item arrives. The
  // signals are blocked and camChosen(0) is called by hand, so the first cam is opened exactly
  // once. camChosen() does the same with the days.
  const QSignalBlocker block(m_cams);
  m_cams->clear();
  for (const QString& folder : recordstore::camFolders(m_root))
    m_cams->addItem(QFileInfo(folder).fileName(), folder);
  if (m_cams->count()) {
    m_cams->setCurrentIndex(0);
    camChosen(0);
  }
}

void RecordingsWindow::camChosen(int index) {
  m_camFolder = m_cams->itemData(index).toString();
  const QSignalBlocker block(m_days);
  m_days->clear();
  const QList<QDate> days = recordstore::days(m_camFolder);
  for (auto it = days.crbegin(); it != days.crend(); ++it)  // newest first
    m_days->addItem(recordstore::dayName(*it), *it);
  if (m_days->count()) {
    m_days->setCurrentIndex(0);
    dayChosen(0);
  }
}

void RecordingsWindow::dayChosen(int index) {
  openDay(m_camFolder, m_days->itemData(index).toDate());
}

void RecordingsWindow::openDay(const QString& camFolder, QDate day) {
  m_playTimer.stop();
  m_play->setText(QStringLiteral("Play"));
  m_camFolder = camFolder;
  // m_day is replaced before the strip gets its times, so that a currentChanged from the strip
  // finds the new day in showCurrent().
  m_day = recordstore::dayIndex(camFolder, day);
  m_strip->setTimes(m_day.msOfDay);
  showMarks();
  m_export->setDay(camFolder, day);
  QString status = m_day.size() ? QStringLiteral("%1 pictures").arg(m_day.size())
                                : QStringLiteral("No pictures on this day");
  if (m_day.skipped) status += QStringLiteral(", %1 other files skipped").arg(m_day.skipped);
  m_status->setText(status);
  // onLoaded() leaves the last picture up when a file cannot be read, so the old day's picture has
  // to be cleared here.
  m_view->clear();
  if (m_day.size()) {
    // A strip already at 0 has no change to report, so the first picture is asked for directly;
    // otherwise moving the strip leads to showCurrent().
    if (m_strip->current() == 0)
      showCurrent(0);
    else
      m_strip->setCurrent(0);
  }
}

QString RecordingsWindow::currentPath() const {
  const int i = m_strip->current();
  // The strip may have no valid position, as on an empty day. The empty string then tells
  // resizeEvent() to request nothing.
  return i >= 0 && i < m_day.size() ? m_day.path(i) : QString();
}

void RecordingsWindow::showCurrent(int index) {
  if (index < 0 || index >= m_day.size()) return;
  // The time label changes at once, while the image follows through onLoaded(), so the label can
  // be ahead of the picture during fast scrubbing.
  m_time->setText(m_day.time(index).time().toString(QStringLiteral("HH:mm:ss.zzz")));
  m_loader.request(m_day.path(index), m_view->size());
}

void RecordingsWindow::onLoaded(const QString& path, const QImage& image) {
  if (image.isNull()) {
    // A damaged file: the last picture stays, the status line says why.
    m_status->setText(QStringLiteral("Cannot read %1").arg(QDir::toNativeSeparators(path)));
  } else {
    m_view->setPixmap(QPixmap::fromImage(image));
  }
  // Sent for an unreadable file too, with the earlier picture still in view.
  Q_EMIT pictureShown(path);
}

void RecordingsWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Pictures are requested for the size of the view, so a new size needs a new request.
  if (!currentPath().isEmpty()) m_loader.request(currentPath(), m_view->size());
}

void RecordingsWindow::togglePlay() {
  if (m_playTimer.isActive()) {
    m_playTimer.stop();
    m_play->setText(QStringLiteral("Play"));
    return;
  }
  if (!m_day.size()) return;
  // At the last picture playing starts over from the first; otherwise the first tick would stop it
  // again.
  if (m_strip->current() >= m_strip->count() - 1) m_strip->setCurrent(0);
  m_playStartMs = m_strip->timeOf(m_strip->current());
  m_playClock.start();
  m_play->setText(QStringLiteral("Pause"));
  m_playTimer.start();
}

void RecordingsWindow::playTick() {
  const qint64 speed = m_speed->currentData().toInt();
  // The position comes from elapsed time, not from counting ticks, so late ticks do not slow
  // playing down. From 34,205,250 (09:30:05.250), 400 ms at 100× gives 34,245,250, which is
  // 09:30:45.250.
  const qint64 now = m_playStartMs + m_playClock.elapsed() * speed;
  // Capped at the last millisecond of the day before narrowing to int: 90 s at 1000× is already
  // 90,000,000, more than a day holds.
  m_strip->setCurrent(m_strip->indexAt(int(std::min<qint64>(now, 86'399'999))));
  // The timer is active here, so togglePlay() stops it and restores the button. A day with one
  // picture ends at its first tick.
  if (m_strip->current() >= m_strip->count() - 1) togglePlay();
}
