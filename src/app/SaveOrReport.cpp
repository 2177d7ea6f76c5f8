#include "app/SaveOrReport.h"

#include <cstdio>

#include "common/Dialogs.h"

void saveOrReport(QWidget* parent, bool unattended, const QString& path,
                  const std::function<atomicsave::Result()>& save) {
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
