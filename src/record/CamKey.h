#pragma once

#include <QString>

// The name of a cam's recording folder: a readable, file-safe form of the
// cam's name, "-", and eight hex digits of a hash of its address. Login
// details in the address never reach the key, neither as text nor in the hash.
namespace camkey {

QString make(const QString& name, const QString& urlField);

// The readable part alone: letters, digits, "-", "_" and "." kept, runs of
// anything else become one "_"; at most 40 characters; never empty or "."/"..".
QString readable(const QString& name);

}  // namespace camkey
