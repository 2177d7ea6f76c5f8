/*
 * Keeps file trouble from passing silently: a failed save is retried or given up as the user
 * decides, and files not read whole at start-up are listed in one message.
 */
#include "app/SaveOrReport.h"

#include <QTimer>
#include <QWidget>
#include <cstdio>

#include "common/Dialogs.h"
#include "common/IniFile.h"

void saveOrReport(QWidget* parent, bool unattended, const QString& path,
                  const std::function<atomicsave::Result()>& save) {
  // Only "Retry", answer 0, goes round again and calls save afresh; any other answer gives up.
  // Unattended, the first failure ends the loop, since nobody could stop it.
  for (;;) {
    const atomicsave::Result saved = save();
    if (saved) return;
    const QString text = atomicsave::failureText(path, saved);
    if (unattended) {
      std::fputs(qPrintable(text + QLatin1Char('\n')), stderr);
      return;
    }
    const int answer = Dialogs::instance().choice(
        parent, text, QStringLiteral("Ovisto"), Dialogs::Icon::Critical,
        {QStringLiteral("Retry"), QStringLiteral("Exit Without Saving")});
    if (answer != 0) return;
  }
}

void reportUnread(QWidget* parent, const QStringList& problems) {
  if (problems.isEmpty()) return;
  // The parent is the timer's context, so no message comes if it is destroyed first; the list is
  // captured by value because the caller's may be gone by then.
  QTimer::singleShot(0, parent, [parent, problems] {
    Dialogs::instance().message(
        parent,
        QStringLiteral("Some of your files could not be read whole:\r\n\r\n") +
            problems.join(QStringLiteral("\r\n")) +
            QStringLiteral("\r\n\r\nOvisto goes on with what it could read, and leaves "
                           "these files as they are when it ends."),
        QStringLiteral("Ovisto"), Dialogs::Icon::Warning);
  });
}

void reportUnread(QWidget* parent, const IniFile& prefs, const QString& listProblem) {
  QStringList unread;
  if (!prefs.isReadable()) unread << QStringLiteral("pref.ini: ") + prefs.unreadableReason();
  if (!listProblem.isEmpty()) unread << QStringLiteral("list.dat: ") + listProblem;
  reportUnread(parent, unread);
}
