#pragma once

#include <QStringList>
#include <functional>

#include "common/AtomicSave.h"

class IniFile;
class QWidget;

// Runs save until it works or the user goes on without it. Unattended (no one
// to answer), the failure goes to standard error once.
void saveOrReport(QWidget* parent, bool unattended, const QString& path,
                  const std::function<atomicsave::Result()>& save);

// One message, once the event loop runs (at start-up, after the window shows),
// for files that were not read whole: each line "<file>: <why>".
void reportUnread(QWidget* parent, const QStringList& problems);
// The same for the run's pref.ini and the cam list's read problem.
void reportUnread(QWidget* parent, const IniFile& prefs, const QString& listProblem);
