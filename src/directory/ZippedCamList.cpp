/*
 * Flattens records into one run of category, name and url fields and wraps them as a single line.
 */
#include "directory/ZippedCamList.h"

#include <QStringList>

#include "common/Cp1252.h"

namespace directory {

QByteArray zippedCamList(const QList<Record>& records) {
  if (records.isEmpty()) return {};
  QStringList fields;
  fields.reserve(records.size() * 3);
  for (const Record& r : records) fields << r.category << r.name << r.url;
  // Encoding after the join turns U+00FF into the single separator byte 0xFF.
  return "CAMZ" + cp1252::encode(fields.join(QChar(0xFF))) + "\r\n";
}

}  // namespace directory
