/*
 * Recognises RTSP addresses by their scheme, ignoring case and surrounding blanks, and supplies
 * the text and title shown when an extra header accompanies one.
 */
#include "common/StreamField.h"

namespace streamfield {

bool isStream(const QString& url) {
  const QString u = url.trimmed();
  return u.startsWith(QLatin1String("rtsp://"), Qt::CaseInsensitive) ||
         u.startsWith(QLatin1String("rtsps://"), Qt::CaseInsensitive);
}

QString extraHeaderRefused() {
  return QStringLiteral("An RTSP stream takes no extra header. Please clear the Extra Header box.");
}

QString extraHeaderTitle() { return QStringLiteral("Extra Header"); }

}  // namespace streamfield
