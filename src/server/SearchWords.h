#pragma once

#include <QString>
#include <QStringList>

// The words a search matches: runs of letters and digits, lower-cased. The
// same splitting is used for what is indexed and for what is asked, so both
// database engines see plain words only and never their own query syntax.
namespace searchwords {

QStringList split(const QString& text);

// The host of a URL field ("http://user@cam.example:8080/a.jpg" gives
// "cam.example").
QString host(const QString& urlField);

// What a cam is found by: its name, its category and its URL's host.
QString indexText(const QString& category, const QString& name, const QString& urlField);

}  // namespace searchwords
