#pragma once

#include <QString>
#include <QStringList>

// What the first arguments ask for, read before any window exists.
namespace commandline {

enum class Action {
  Run,      // start, or hand the command text to a running copy
  Help,     // print usage() to standard output
  Version,  // print versionText() to standard output
  Unknown,  // print the option and usage() to standard error
};

struct Parsed {
  Action action = Action::Run;
  QString option;  // the unknown option
};

// arguments without the program's own path. An option is only looked for in
// the first argument (after the toolkit's own, such as -platform NAME),
// since a path given without quotes arrives as several arguments.
Parsed parse(const QStringList& arguments);

// The arguments that make the command text: "--" in front is dropped, so a
// path beginning with "-" can be given after it.
QStringList commandArguments(const QStringList& arguments);

// "http://" or "https://" in front, in any case.
bool isWebAddress(const QString& text);

QString usage();
QString versionText();

}  // namespace commandline
