/*
 * Checks what running a list of steps writes to the log. A message handler installed before each
 * test collects the messages in a global list, and the tests compare it with the steps that ran.
 * Steps may have a name or not, and the phase in front may be left out.
 */
#include <QtTest>
#include <stdexcept>

#include "app/Steps.h"

namespace {

struct Logged {
  QtMsgType type;
  // A copy, since the log context holds only a pointer to the category text.
  QByteArray category;
  QString text;
};
// Global because Qt takes a plain function as message handler, which cannot carry state of its
// own.
QList<Logged> g_logged;

void capture(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  g_logged.append({type, QByteArray(context.category), text});
}

}  // namespace

class TestSteps : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void init() {
    g_logged.clear();
    qInstallMessageHandler(capture);
  }
  // Also runs when a check ends a test early, so the handler does not stay installed after it.
  void cleanup() { qInstallMessageHandler(nullptr); }

  // Every step runs; each failure is one warning naming the step and its reason.
  void failingStepsAreLoggedAndTheRestRun() {
    QStringList ran;
    runSteps("start-up", {
                             {"load the list",
                              [&] {
                                ran << "list";
                                throw std::runtime_error("disk full");
                              }},
                             [&] {
                               ran << "second";
                               throw 7;
                             },
                             {"apply the language", [&] { ran << "language"; }},
                         });
    // Taken off before the checks, so that later messages cannot change the counts.
    qInstallMessageHandler(nullptr);
    QCOMPARE(ran, QStringList({"list", "second", "language"}));
    QCOMPARE(g_logged.size(), 2);
    for (const Logged& l : g_logged) {
      QCOMPARE(l.type, QtWarningMsg);
      QCOMPARE(l.category, QByteArray("ovisto.app"));
    }
    QCOMPARE(g_logged[0].text, QString("start-up, load the list failed: disk full"));
    // A step without a name goes by its place in the list, counted from 1.
    QCOMPARE(g_logged[1].text, QString("start-up, step 2 failed: an exception of unknown type"));
  }

  void stepsThatSucceedSayNothing() {
    int ran = 0;
    runSteps({[&] { ++ran; }, [&] { ++ran; }});
    qInstallMessageHandler(nullptr);
    QCOMPARE(ran, 2);
    QVERIFY(g_logged.isEmpty());
  }

  void withoutAPhaseTheStepLeads() {
    runSteps({[] {}, [] { throw std::runtime_error("no room"); }});
    qInstallMessageHandler(nullptr);
    QCOMPARE(g_logged.size(), 1);
    QCOMPARE(g_logged[0].text, QString("step 2 failed: no room"));
  }
};

QTEST_GUILESS_MAIN(TestSteps)
#include "tst_steps.moc"
