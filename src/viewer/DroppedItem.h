#pragma once

#include <QList>
#include <QString>
#include <QUrl>

// What something dropped onto the viewer asks for: a cam address to fetch, a
// local file to open, or nothing the viewer can show.
struct DroppedItem {
  enum class Kind { WebAddress, File, NotAnAddress };
  Kind kind = Kind::NotAnAddress;
  QString text;  // the URL field for WebAddress, the path for File

  // The first URL wins; text is looked at when no URL came. Web addresses are
  // http and https ones, with or without the scheme ("host.example/cam.jpg").
  static DroppedItem classify(const QList<QUrl>& urls, const QString& text);
  // The URL field for a dropped text, or an empty text when it is no address.
  static QString webAddress(const QString& text);
};
