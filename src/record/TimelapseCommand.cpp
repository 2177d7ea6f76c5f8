/*
 * Turns a command line into a folder, an output path and options, hands them to
 * timelapse::exportFolder and reports on standard error. run() checks the options first, then that
 * an output was named, then that the folder is one; the first complaint ends the run with code 1
 * before the export begins. Progress keeps rewriting one line, which is closed before the outcome
 * is printed.
 */
#include "record/TimelapseCommand.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>

#include "record/Exporter.h"

namespace timelapsecommand {

namespace {

void say(const QString& line) {
  std::fputs(line.toLocal8Bit().constData(), stderr);
  std::fflush(stderr);
}

int fail(const QString& reason) {
  say(QStringLiteral("ovisto: %1\n").arg(reason));
  return 1;
}

QDateTime parseTime(const QString& text) {
  QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
  // When neither form fits, the result is an invalid time, which parseOptions turns into its
  // complaint.
  if (!time.isValid()) time = QDateTime::fromString(text, Qt::ISODate);
  return time;
}

// Reads the command's options; gives the reason when they are wrong.
QString parseOptions(const QStringList& arguments, QString& folder, QString& out,
                     timelapse::Options& options) {
  for (qsizetype i = 0; i < arguments.size(); ++i) {
    const QString& arg = arguments[i];
    const bool hasValue = i + 1 < arguments.size();
    // Each option takes a value, so this comes before the name is looked at: an unknown word at
    // the very end is reported as needing a value.
    if (!hasValue) return QStringLiteral("%1 needs a value").arg(arg);
    const QString& value = arguments[++i];
    if (arg == QLatin1String("--timelapse")) {
      folder = value;
    } else if (arg == QLatin1String("--out")) {
      out = value;
    } else if (arg == QLatin1String("--fps")) {
      bool ok = false;
      options.fps = value.toInt(&ok);
      if (!ok || options.fps < 1 || options.fps > 240)
        return QStringLiteral("--fps takes a whole number from 1 to 240, not %1").arg(value);
    } else if (arg == QLatin1String("--from") || arg == QLatin1String("--to")) {
      const QDateTime time = parseTime(value);
      if (!time.isValid())
        return QStringLiteral("%1 takes a time such as 2026-12-19T08:00:00, not %2")
            .arg(arg, value);
      (arg == QLatin1String("--from") ? options.from : options.to) = time;
    } else {
      return QStringLiteral("unknown option %1").arg(arg);
    }
  }
  // An empty reason means success. A repeated option keeps its last value.
  return {};
}

}  // namespace

bool wanted(const QStringList& arguments) {
  return !arguments.isEmpty() && arguments.first() == QLatin1String("--timelapse");
}

int run(const QStringList& arguments) {
  QString folder, out;
  timelapse::Options options;
  const QString wrong = parseOptions(arguments, folder, out, options);
  if (!wrong.isEmpty()) return fail(wrong);
  if (out.isEmpty()) return fail(QStringLiteral("--out FILE is missing"));
  if (!QFileInfo(folder).isDir())
    return fail(QStringLiteral("%1 is not a folder").arg(QDir::toNativeSeparators(folder)));

  QElapsedTimer clock;
  clock.start();
  // -1 matches no percentage, so the first call prints even at 0%; afterwards it tells whether a
  // progress line is open.
  int lastPercent = -1;
  const auto progress = [&](int done, int total) {
    const int percent = total ? done * 100 / total : 100;
    if (percent == lastPercent) return;
    lastPercent = percent;
    // Time spent per finished picture times the pictures to go: 50 of 200 done after 10000 ms
    // gives 10000 * 150 / 50 / 1000 = 30 s. With none done there is no rate to divide by.
    const qint64 left = done ? clock.elapsed() * (total - done) / done / 1000 : 0;
    say(QStringLiteral("\r%1% (%2/%3), %4 s left ").arg(percent).arg(done).arg(total).arg(left));
  };
  const timelapse::Result result = timelapse::exportFolder(folder, out, options, progress);
  if (lastPercent >= 0) say(QStringLiteral("\n"));
  if (!result.ok()) return fail(timelapse::errorText(result, folder, out));
  QString line =
      QStringLiteral("Wrote %1: %2 frames").arg(QDir::toNativeSeparators(out)).arg(result.frames);
  if (result.skipped) line += QStringLiteral(", %1 files skipped").arg(result.skipped);
  say(line + u'\n');
  return 0;
}

}  // namespace timelapsecommand
