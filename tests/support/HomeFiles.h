#pragma once

#include <QFile>
#include <QTest>

#include "common/ProgramDir.h"

// Files in the program directory, as the window tests set them up and read them back.
inline QString home(const char* name) { return programdir::file(QString::fromLatin1(name)); }

inline void writeFile(const char* name, const QByteArray& bytes) {
  QFile f(home(name));
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

inline QByteArray readFile(const char* name) {
  QFile f(home(name));
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
