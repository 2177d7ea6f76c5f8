/*
 * Joins a cam's address and extra header text into one URL field and splits it again.
 */
#include "camlist/CamEntry.h"

namespace camlist {

QString makeUrlField(const QString& url, const QString& extra) {
  if (extra.isEmpty()) return url;
  return url + kExtraMarker + extra;
}

}  // namespace camlist

QString CamEntry::urlField() const { return camlist::makeUrlField(Url, Extra); }

CamEntry CamEntry::fromUrlField(const QString& urlField) {
  CamEntry e;
  const qsizetype cut = urlField.indexOf(camlist::kExtraMarker);
  if (cut < 0) {
    e.Url = urlField;
  } else {
    e.Url = urlField.left(cut);
    // Later markers stay in Extra; with the cut at 10, Extra starts at 11.
    e.Extra = urlField.mid(cut + 1);
  }
  return e;
}
