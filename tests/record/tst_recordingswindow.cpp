/*
 * Drives RecordingsWindow as a user would, over a small recording written to a temporary folder.
 * initTestCase lays down two day folders of pictures once, and each test then opens its own window
 * on that folder and finds its widgets by object name. Keys, clicks and the play button move the
 * strip, and the tests read the result from the labels, the strip and the pictureShown signal. The
 * alerts test also writes to the log at AlertLog's own path, so it clears that file before and
 * after its work.
 */
#include <QBuffer>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>

#include "alerts/AlertFiles.h"
#include "common/ProgramDir.h"
#include "record/RecordStore.h"
#include "record/RecordingsWindow.h"
#include "record/TimelineStrip.h"
#include "support/PictureFiles.h"
#include "support/ScriptedDialogs.h"

namespace {

// One size for all, so pictures differ only by shade.
QByteArray jpeg(int shade) { return picturefiles::jpeg(64, 48, shade); }
using picturefiles::put;

}  // namespace

class TestRecordingsWindow : public QObject {
  Q_OBJECT

  QTemporaryDir m_dir;
  QString m_cam;
  // Fixed, so the tests can compare with literal texts such as "2026-12-19".
  const QDate m_day{2026, 12, 19};

  // Local time, since no time zone is given. The alerts test relies on this when it converts one
  // moment to UTC.
  QDateTime at(int h, int m, int s) const { return QDateTime(m_day, QTime(h, m, s)); }

 private Q_SLOTS:
  // Runs once, before the tests. The 13 pictures get strip indexes 0 to 9 for 08:00 to 08:09 and
  // 10 to 12 for the three from 14:00:00, which the tests below count on.
  void initTestCase() {
    m_cam = m_dir.filePath(QStringLiteral("Harbour-0a1b2c3d"));
    // Pictures each minute from 08:00 to 08:09, the cam down until 14:00, then three more.
    for (int m = 0; m < 10; ++m) put(recordstore::picturePath(m_cam, at(8, m, 0)), jpeg(m * 20));
    for (int s = 0; s < 3; ++s) put(recordstore::picturePath(m_cam, at(14, 0, s)), jpeg(200 + s));
    // Named like a picture taken at noon but empty, so it must not be counted or become the
    // nearest picture to a click in the gap.
    put(recordstore::dayFolder(m_cam, m_day) + QStringLiteral("/120000-000.jpg"), QByteArray());
    put(recordstore::dayFolder(m_cam, m_day) + QStringLiteral("/notes.txt"), "x");
    put(recordstore::picturePath(m_cam, at(1, 0, 0).addDays(-1)), jpeg(1));  // an older day
  }

  void opensNewestDayAndScrubs() {
    RecordingsWindow window(m_dir.path());
    // Attached before show(). Only the last signal is looked at, so extra ones do no harm.
    QSignalSpy shown(&window, &RecordingsWindow::pictureShown);
    window.show();
    auto* cams = window.findChild<QComboBox*>(QStringLiteral("cmbCam"));
    auto* days = window.findChild<QComboBox*>(QStringLiteral("cmbDay"));
    auto* strip = window.findChild<TimelineStrip*>(QStringLiteral("tlDay"));
    auto* time = window.findChild<QLabel*>(QStringLiteral("lblTime"));
    QVERIFY(cams && days && strip && time);
    QCOMPARE(cams->currentText(), QStringLiteral("Harbour-0a1b2c3d"));
    // The newest day comes first: index 0 is 2026-12-19 and index 1 the day before.
    QCOMPARE(days->count(), 2);
    QCOMPARE(days->currentText(), QStringLiteral("2026-12-19"));
    // The zero-byte file and the notes are not pictures.
    QCOMPARE(strip->count(), 13);
    // The picture may arrive after the window is shown, so it is waited for. The time label is
    // compared without waiting, here and after each key.
    QTRY_VERIFY(!shown.isEmpty());
    QCOMPARE(shown.last().first().toString(), recordstore::picturePath(m_cam, at(8, 0, 0)));
    QCOMPARE(time->text(), QStringLiteral("08:00:00.000"));

    strip->setFocus();
    QTest::keyClick(strip, Qt::Key_End);
    QCOMPARE(time->text(), QStringLiteral("14:00:02.000"));
    QTRY_COMPARE(shown.last().first().toString(), recordstore::picturePath(m_cam, at(14, 0, 2)));
    // From the last picture, index 12, one step back is index 11, 14:00:01.
    QTest::keyClick(strip, Qt::Key_Left);
    QCOMPARE(time->text(), QStringLiteral("14:00:01.000"));
    QTest::keyClick(strip, Qt::Key_Home);
    QCOMPARE(time->text(), QStringLiteral("08:00:00.000"));
    QTest::keyClick(strip, Qt::Key_Right);
    QCOMPARE(time->text(), QStringLiteral("08:01:00.000"));

    // A click in the gap lands on the nearest picture: 11:30 is nearer 14:00 than 08:09.
    const int x = int(qint64(strip->width()) * 12 * 3600 / 86400);
    // Half the width stands for 12:00, which is 2 h from 14:00:00 but 3 h 51 min from 08:09.
    QTest::mouseClick(strip, Qt::LeftButton, {}, QPoint(x, strip->height() / 2));
    QCOMPARE(time->text(), QStringLiteral("14:00:00.000"));
    // 10:00 is 1 h 51 min after 08:09 and 4 h before 14:00, so this click falls back to the
    // earlier side of the gap.
    QTest::mouseClick(strip, Qt::LeftButton, {},
                      QPoint(int(qint64(strip->width()) * 10 * 3600 / 86400), strip->height() / 2));
    QCOMPARE(time->text(), QStringLiteral("08:09:00.000"));
    // The picture under the cursor is on screen.
    auto* view = window.findChild<QLabel*>(QStringLiteral("imgRecording"));
    QTRY_COMPARE(shown.last().first().toString(), recordstore::picturePath(m_cam, at(8, 9, 0)));
    QVERIFY(!view->pixmap().isNull());
  }

  // The lines of alerts.log for this cam on this day are marks on the strip,
  // painted where their times fall; other cams, other days and lines that do
  // not read are not.
  void marksTheDaysAlerts() {
    AlertLog log;
    // A check that fails returns from the test at once and skips the removal at its end, so lines
    // left by such a run are cleared here.
    QFile::remove(log.path());
    const auto add = [&log](const QString& cam, Alert::Kind kind, const QDateTime& when) {
      Alert a;
      a.camName = cam;
      a.kind = kind;
      a.when = when;
      // Inside a lambda a failed check returns only from the lambda. The failure is still
      // recorded, but the test goes on.
      QVERIFY(log.append(a));
    };
    add(QStringLiteral("Harbour"), Alert::Kind::Change, at(8, 3, 30));
    add(QStringLiteral("Harbour"), Alert::Kind::Down, at(10, 15, 0));
    add(QStringLiteral("Harbour"), Alert::Kind::Change, at(9, 0, 0).addDays(-1));
    // Shares its beginning with "Harbour", so matching names by prefix would wrongly put a mark at
    // 09:00.
    add(QStringLiteral("Harbour West"), Alert::Kind::Change, at(9, 0, 0));
    add(QStringLiteral("Lighthouse"), Alert::Kind::Change, at(9, 30, 0));
    // The same moment written in UTC is still this day's 17:00 locally.
    add(QStringLiteral("Harbour"), Alert::Kind::Back, at(17, 0, 0).toUTC());
    {
      // The first line lacks the third field and the second has "change" there. Neither 12:00 nor
      // 13:00 is among the marks expected below.
      QFile f(log.path());
      QVERIFY(f.open(QIODevice::Append));
      f.write("2026-12-19T12:00:00\tHarbour\r\n2026-12-19T13:00:00\tHarbour\tchange\r\n");
    }

    RecordingsWindow window(m_dir.path());
    window.resize(1200, 600);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* strip = window.findChild<TimelineStrip*>(QStringLiteral("tlDay"));
    QVERIFY(strip);
    QList<int> marks = strip->marks();
    // Sorted because the UTC entry and the others may come in any order; only the set of times
    // matters here.
    std::sort(marks.begin(), marks.end());
    // Milliseconds since midnight: 08:03:30 is (483 * 60 + 30) * 1000 = 29010000. A whole day is
    // 86400000, which fits an int.
    const auto ms = [](int h, int m, int s) { return ((h * 60 + m) * 60 + s) * 1000; };
    QCOMPARE(marks, (QList<int>{ms(8, 3, 30), ms(10, 15, 0), ms(17, 0, 0)}));

    const QImage painted = strip->grab().toImage();
    // Looks down one pixel column, in the upper half only, for the exact mark colour. The image
    // was grabbed once, so it shows the first day even after the day changes.
    const auto markAt = [&](int msOfDay) {
      const int x = strip->xOf(msOfDay);
      for (int y = 0; y < painted.height() / 2; ++y)
        if (painted.pixelColor(x, y) == TimelineStrip::markColor()) return true;
      return false;
    };
    QVERIFY(markAt(ms(10, 15, 0)));
    QVERIFY(markAt(ms(17, 0, 0)));
    QVERIFY(!markAt(ms(9, 30, 0)));
    QVERIFY(!markAt(ms(20, 0, 0)));

    // The day before has one alert of its own.
    auto* days = window.findChild<QComboBox*>(QStringLiteral("cmbDay"));
    // This day's 09:00 alert was logged before the window opened, so it must be read on the change
    // of day.
    days->setCurrentIndex(1);
    QCOMPARE(strip->marks(), (QList<int>{ms(9, 0, 0)}));
    // An alert logged while the window is open is marked at once.
    add(QStringLiteral("Harbour"), Alert::Kind::Change, at(23, 0, 0).addDays(-1));
    // Not sorted this time: the new mark has to follow the old one. Waiting runs the event loop,
    // which lets the window notice the change.
    QTRY_COMPARE_WITH_TIMEOUT(strip->marks(), (QList<int>{ms(9, 0, 0), ms(23, 0, 0)}), 10000);
    QFile::remove(log.path());
  }

  void playsFast() {
    RecordingsWindow window(m_dir.path());
    window.show();
    auto* strip = window.findChild<TimelineStrip*>(QStringLiteral("tlDay"));
    auto* speed = window.findChild<QComboBox*>(QStringLiteral("cmbSpeed"));
    auto* play = window.findChild<QPushButton*>(QStringLiteral("cmdPlay"));
    QCOMPARE(speed->count(), 4);
    QStringList speeds;
    for (int i = 0; i < speed->count(); ++i) speeds << speed->itemText(i);
    QCOMPARE(speeds, QStringList({"1\u00d7", "10\u00d7", "100\u00d7", "1000\u00d7"}));
    // At 1000x the nine minutes from 08:00 to 08:09 pass in about half a second.
    speed->setCurrentIndex(3);
    play->click();
    // Index 9 is 08:09, the last picture before the gap.
    QTRY_VERIFY_WITH_TIMEOUT(strip->current() == 9, 20000);
    // The next picture is 5 h 51 min later, about 21 s at this speed, which leaves ample time to
    // pause.
    play->click();  // pause before the six-hour gap
    const int paused = strip->current();
    // 200 ms would be 200 s of recorded time if playing went on.
    QTest::qWait(200);
    QCOMPARE(strip->current(), paused);
  }

  void exportsTheDay() {
    ScriptedDialogs dialogs;
    RecordingsWindow window(m_dir.path());
    window.show();
    const QString out = m_dir.filePath(QStringLiteral("day.gif"));
    // Queued before the click, because click() runs the button's handlers before it returns.
    dialogs.files.enqueue(out);
    auto* status = window.findChild<QLabel*>(QStringLiteral("lblStatus"));
    window.findChild<QPushButton*>(QStringLiteral("cmdExport"))->click();
    QTRY_VERIFY_WITH_TIMEOUT(status->text().startsWith(QStringLiteral("Exported")), 60000);
    QCOMPARE(status->text(), QStringLiteral("Exported 13 frames to %1").arg(out));
    // Counts the frames by decoding the file, so the number in the status text is checked against
    // the file itself. The csv form without section names gives "gif,13".
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {"-v", "error", "-count_frames", "-show_entries",
                   "stream=codec_name,nb_read_frames", "-of", "csv=p=0", out});
    QVERIFY(ffprobe.waitForFinished(60000));
    QCOMPARE(ffprobe.readAllStandardOutput().trimmed(), QByteArray("gif,13"));
  }
};

QTEST_MAIN(TestRecordingsWindow)
#include "tst_recordingswindow.moc"
