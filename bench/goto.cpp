/*
 * Measures how quickly the goto bar handles each key when it sits on a large camera list. Key
 * events go straight to its line edit, and every press and release pair is timed as one. The bar
 * is shown and focused first, so it works as it would for a user.
 */
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <algorithm>
#include <vector>

#include "Bench.h"
#include "app/GotoBar.h"
#include "camlist/CamList.h"
#include "viewer/WebCam.h"

namespace {

// One key typed into the goto bar, as the keyboard delivers it.
void type(QLineEdit* edit, QChar c) {
  // Qt's codes for letter keys are those of the capitals, so "c" needs the code of "C", while the
  // event's text keeps the small letter.
  const int key = c.toUpper().unicode();
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(c));
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(c));
  QApplication::sendEvent(edit, &press);
  QApplication::sendEvent(edit, &release);
}

int run(const QStringList& args) {
  int cams = 100000;
  if (!args.isEmpty()) {
    bool ok = false;
    // ok stays false unless the arguments are exactly --cams and a number.
    if (args.size() == 2 && args[0] == QLatin1String("--cams")) cams = args[1].toInt(&ok);
    if (!ok || cams < 1) return bench::badArgs(QStringLiteral("usage: goto [--cams N]"));
  }
  CamList list;
  for (int i = 0; i < cams; ++i)
    list.AddCam(QStringLiteral("Cam %1 Harbor").arg(i, 6, 10, QLatin1Char('0')),
                QStringLiteral("cam%1.example.net/image.jpg").arg(i),
                QStringLiteral("Category %1").arg(i % 50));
  WebCam cam;
  GotoBar bar(&list, &cam);
  bar.show();
  QApplication::processEvents();
  bar.activateWindow();
  bar.setFocus();
  QApplication::processEvents();

  // Names near the end of the list, and texts that match nothing (a full scan).
  const QStringList texts = {QStringLiteral("cam %1").arg(cams - 1, 6, 10, QLatin1Char('0')),
                             QStringLiteral("zq nothing here"), QStringLiteral("cam 9x")};
  std::vector<qint64> times;
  QElapsedTimer t;
  for (const QString& text : texts) {
    // Clearing happens outside the timed span, so each text starts from an empty field at no cost
    // to the figures.
    bar.lineEdit()->clear();
    for (const QChar c : text) {
      t.start();
      // sendEvent returns only once the event is handled, so work done directly in the handlers is
      // counted.
      type(bar.lineEdit(), c);
      times.push_back(t.nsecsElapsed());
    }
  }
  std::sort(times.begin(), times.end());
  bench::out() << "keys " << times.size() << Qt::endl;
  // With the default list the texts hold 10 + 15 + 6 = 31 keys, so index 15 is the exact middle.
  bench::out() << "key-ms " << bench::ms(times[times.size() / 2]) << Qt::endl;
  bench::out() << "key-max-ms " << bench::ms(times.back()) << Qt::endl;
  return 0;
}

BenchRegistrar reg("goto", run);

}  // namespace
