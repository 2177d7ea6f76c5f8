#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Cams dragged out of the cam tree, as the drop target receives them: pairs of
// name and URL field, in tree order.
namespace camdrag {

using Cams = QList<QPair<QString, QString>>;

inline const char* mimeType() { return "application/x-ovisto-cams"; }

QByteArray encode(const Cams& cams);
// Nothing for bytes that are not what encode() makes.
Cams decode(const QByteArray& bytes);

}  // namespace camdrag
