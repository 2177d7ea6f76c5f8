#pragma once

#include <QByteArray>
#include <QList>

#include "directory/DirectoryProtocol.h"

namespace directory {

// The bytes of a zipped cam list holding the records in order: "CAMZ", the
// fields joined by the separator, CR LF. Empty for no records.
QByteArray zippedCamList(const QList<Record>& records);

}  // namespace directory
