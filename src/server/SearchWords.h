#pragma once

#include <QString>
#include <QStringList>

// The words a search matches: runs of letters and digits, lower-cased. The
// same splitting is used for what is indexed and for what is asked, so both
// database engines see plain words only and never their own query syntax.
namespace searchwords {

QStringList split(const QString& text);

// The words a query asks for: split as above, words under 2 characters
// dropped, each word once, at most 8 of them (the first ones), sorted, so
// that queries asking the same get the same list.
inline constexpr int kMaxQueryWords = 8;
inline constexpr int kMinWordLength = 2;
QStringList queryWords(const QString& text);

// The host of a URL field ("http://user@cam.example:8080/a.jpg" gives
// "cam.example").
QString host(const QString& urlField);

// What a cam is found by: its name, its category and its URL's host.
QString indexText(const QString& category, const QString& name, const QString& urlField);

}  // namespace searchwords
