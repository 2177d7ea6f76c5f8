#pragma once

#include <QList>
#include <QStringList>
#include <QTextStream>
#include <functional>

// A subcommand gets its arguments (without the subcommand itself) and returns
// the exit code: 0 when it ran, 2 on bad arguments (after printing a reason).
using BenchCommand = std::function<int(const QStringList& args)>;

struct BenchRegistrar {
  BenchRegistrar(const char* name, BenchCommand command);
};

namespace bench {

QTextStream& out();
// "12.345": milliseconds with three decimals.
QString ms(qint64 nanoseconds);
// Resident set size in MB, from /proc/self/status.
double rssMb();
// Process CPU time in ns, every thread included (decoders run on their own).
qint64 cpuNs();
// "12.345": a figure with this many decimals.
QString fixed(double value, int decimals = 3);
// The value below which the fraction p of the values lie (0 when there are none).
double percentile(QList<double> values, double p);
// Prints "reason" and returns 2.
int badArgs(const QString& reason);

}  // namespace bench
