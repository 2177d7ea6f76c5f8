/*
 * Runs one benchmark command, chosen by the first program argument, and returns its exit code.
 * Commands add themselves to a shared map from name to function through BenchRegistrar objects
 * that are built before main runs, so main holds no list of them. The bench helpers give the
 * commands one output stream and common formatting.
 */
#include <QApplication>
#include <QFile>
#include <QMap>

#include "Bench.h"

namespace {
QMap<QString, BenchCommand>& commands() {
  // A function-local static, so the map exists when the first registrar inserts into it, whatever
  // order the source files are initialised in.
  static QMap<QString, BenchCommand> map;
  return map;
}
}  // namespace

BenchRegistrar::BenchRegistrar(const char* name, BenchCommand command) {
  commands().insert(QString::fromLatin1(name), std::move(command));
}

namespace bench {

QTextStream& out() {
  static QTextStream stream(stdout);
  return stream;
}

QString ms(qint64 nanoseconds) { return QString::number(double(nanoseconds) / 1e6, 'f', 3); }

double rssMb() {
  QFile f(QStringLiteral("/proc/self/status"));
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) {
      // A line such as "VmRSS: 20480 kB" gives "20480" here and 20.0 as the result.
      const QByteArray kb = line.mid(6).trimmed().split(' ').value(0);
      return kb.toDouble() / 1024.0;
    }
  }
  return 0;
}

int badArgs(const QString& reason) {
  out() << reason << Qt::endl;
  return 2;
}

}  // namespace bench

int main(int argc, char** argv) {
  // Must come before QApplication, which loads its platform plugin while it is constructed. A
  // platform already set in the environment is kept.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QStringList args = app.arguments().mid(1);
  if (args.isEmpty() || !commands().contains(args.first())) {
    return bench::badArgs(QStringLiteral("usage: ovisto-bench <%1> [options]")
                              .arg(commands().keys().join(QLatin1Char('|'))));
  }
  const QString name = args.takeFirst();
  const int rc = commands().value(name)(args);
  bench::out().flush();
  return rc;
}
