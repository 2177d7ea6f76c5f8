#include <QDir>
#include <QSignalSpy>
#include <QtTest>

#include "feed/CamFeed.h"
#include "net/CamFetch.h"
#include "record/RecordList.h"
#include "record/RecordStore.h"
#include "record/Recorder.h"
#include "record/RecordingService.h"
#include "support/NginxServer.h"
#include "support/PictureFiles.h"

// Recording what a real web server serves, through the real fetch.
class TestRecordFetch : public QObject {
  Q_OBJECT

  NginxServer m_nginx;
  QTemporaryDir m_dir;

  struct Fetched {
    bool picture = false;
    bool notModified = false;
    QString lastModified;
  };

  // One fetch, its outcome handed to the recorder as the program does.
  Fetched fetchInto(Recorder& recorder, const QString& lastModified) {
    CamFetch fetch;
    Fetched out;
    QObject::connect(
        &fetch, &CamFetch::picture,
        [&](const QByteArray& bytes, const QString&, const QString&, const QString& modified) {
          out.picture = true;
          out.lastModified = modified;
          recorder.picture(bytes, QDateTime::currentDateTime());
        });
    QObject::connect(&fetch, &CamFetch::notModified, [&] {
      out.notModified = true;
      recorder.notNew();
    });
    QSignalSpy finished(&fetch, &CamFetch::finished);
    CamFetch::Request request;
    request.urlField = m_nginx.hostPort() + QStringLiteral("/cam.jpg");
    request.lastModified = lastModified;
    fetch.start(request);
    if (!finished.wait(20000)) qWarning("fetch did not finish");
    return out;
  }

  void serve(const QByteArray& bytes, int minutesAgo) {
    QVERIFY(m_nginx.put(QStringLiteral("cam.jpg"), bytes));
    QFile f(m_nginx.root() + QStringLiteral("/cam.jpg"));
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-60 * minutesAgo),
                          QFileDevice::FileModificationTime));
  }

  static QList<QByteArray> kept(const QString& cam) {
    QList<QByteArray> out;
    for (QDate day : recordstore::days(cam))
      for (const auto& p : recordstore::pictures(recordstore::dayFolder(cam, day))) {
        QFile f(p.path);
        out << (f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray());
      }
    return out;
  }

 private Q_SLOTS:
  void initTestCase() {
    if (!m_nginx.start()) QSKIP(qPrintable(m_nginx.error()));
  }

  void keepsWhatTheServerServed() {
    const QString cam = m_dir.filePath(QStringLiteral("cam-1"));
    Recorder recorder(cam, nullptr);
    QByteArray a = QByteArray("\xff\xd8") + " picture A ";
    a += QByteArray(30000, 'a') + "\xff\xd9";
    QByteArray b = QByteArray("\xff\xd8") + " picture B ";
    b += QByteArray(50000, 'b') + "\xff\xd9";

    serve(a, 30);
    Fetched f = fetchInto(recorder, {});
    QVERIFY(f.picture);
    // The same date again: nginx answers 304 and nothing is kept.
    f = fetchInto(recorder, f.lastModified);
    QVERIFY(f.notModified);
    QCOMPARE(recorder.kept(), 1);

    serve(b, 20);
    f = fetchInto(recorder, f.lastModified);
    QVERIFY(f.picture);
    // Served anew with another date, but byte for byte the same: not kept.
    serve(b, 10);
    f = fetchInto(recorder, f.lastModified);
    QVERIFY(f.picture);
    serve(a, 5);
    f = fetchInto(recorder, f.lastModified);
    QVERIFY(f.picture);

    QCOMPARE(recorder.kept(), 3);
    QCOMPARE(recorder.skipped(), 2);
    QCOMPARE(kept(cam), QList<QByteArray>({a, b, a}));
    QCOMPARE(recorder.state(), Recorder::State::Recording);
  }

  // A cam that is not shown anywhere is fetched and recorded on its own.
  void serviceRecordsListedCams() {
    const QByteArray a = picturefiles::jpeg(64, 48, 1);
    const QByteArray b = picturefiles::jpeg(64, 48, 2);
    serve(a, 30);
    RecordList list;
    list.folder = m_dir.filePath(QStringLiteral("service"));
    list.cams.append(
        {QStringLiteral("Harbour"), m_nginx.hostPort() + QStringLiteral("/cam.jpg"), 1});
    RecordingService service;
    service.apply(list);
    QVERIFY(service.isRecording(list.cams[0].urlField));
    Recorder* recorder = service.recorder(list.cams[0].urlField);
    QVERIFY(recorder);
    QTRY_COMPARE_WITH_TIMEOUT(recorder->kept(), 1, 20000);
    // The next fetches get 304s: nothing more is kept.
    QTRY_VERIFY_WITH_TIMEOUT(recorder->skipped() >= 1, 20000);
    QCOMPARE(recorder->kept(), 1);
    serve(b, 20);
    QTRY_COMPARE_WITH_TIMEOUT(recorder->kept(), 2, 20000);
    QCOMPARE(kept(recorder->camFolder()), QList<QByteArray>({a, b}));
    QVERIFY(recorder->camFolder().startsWith(list.folder + QStringLiteral("/Harbour-")));

    service.setRecording(QStringLiteral("Harbour"), list.cams[0].urlField, false);
    QVERIFY(!service.isRecording(list.cams[0].urlField));
    QVERIFY(service.list().cams.isEmpty());
  }

  // A recorded cam the viewer shows takes the viewer's pictures and is not
  // fetched a second time; once the viewer shows another cam, it fetches again.
  void recordedCamTakesTheViewersFeed() {
    const QByteArray a = picturefiles::jpeg(64, 48, 3);
    const QByteArray b = picturefiles::jpeg(64, 48, 4);
    const QByteArray c = picturefiles::jpeg(64, 48, 5);
    serve(a, 30);
    QVERIFY(m_nginx.put(QStringLiteral("other.jpg"), picturefiles::jpeg(32, 24, 6)));
    const QString url = m_nginx.hostPort() + QStringLiteral("/cam.jpg");
    RecordList list;
    list.folder = m_dir.filePath(QStringLiteral("shared"));
    list.cams.append({QStringLiteral("Quay"), url, 0});
    RecordingService service;
    service.apply(list);
    Recorder* recorder = service.recorder(url);
    QVERIFY(recorder);
    const CamFeed* own = service.source(url);
    QVERIFY(own && own->watching());
    QTRY_COMPARE_WITH_TIMEOUT(recorder->kept(), 1, 20000);

    CamFeed viewer;
    viewer.countdown().setPeriod(3600);
    service.share(&viewer);
    QCOMPARE(service.source(url), own);
    viewer.setUrlField(url);
    viewer.start();
    QCOMPARE(service.source(url), &viewer);
    QVERIFY(!own->watching());
    serve(b, 20);
    viewer.refreshNow();
    QTRY_COMPARE_WITH_TIMEOUT(recorder->kept(), 2, 20000);

    // Another cam in the viewer: the recorded one fetches on its own again.
    viewer.setUrlField(m_nginx.hostPort() + QStringLiteral("/other.jpg"));
    serve(c, 10);
    viewer.refreshNow();
    QCOMPARE(service.source(url), own);
    QVERIFY(own->watching());
    QTRY_COMPARE_WITH_TIMEOUT(recorder->kept(), 3, 20000);
    QCOMPARE(kept(recorder->camFolder()), QList<QByteArray>({a, b, c}));

    // A shared feed that goes away leaves the cam on its own feed.
    {
      CamFeed tile;
      tile.setUrlField(url);
      tile.start();
      service.share(&tile);
      QCOMPARE(service.source(url), &tile);
    }
    QCOMPARE(service.source(url), own);
    QVERIFY(own->watching());
  }
};

QTEST_GUILESS_MAIN(TestRecordFetch)
#include "tst_recordfetch.moc"
