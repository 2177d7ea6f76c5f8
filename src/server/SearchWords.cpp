/*
 * Cuts texts into plain lower-case words, for the index and for queries alike, through one shared
 * scanner. A cam's index text joins the words of its name, category and host.
 */
#include "server/SearchWords.h"

namespace searchwords {

namespace {

// Calls take(word) for each word in order, lower-cased, until it returns false.
template <typename F>
void eachWord(const QString& text, F take) {
  const QChar* d = text.constData();
  const qsizetype n = text.size();
  qsizetype start = -1;
  // Runs one step past the end, where inWord is false, so that a word ending the text is handed
  // out as well.
  for (qsizetype i = 0; i <= n; ++i) {
    const bool inWord = i < n && d[i].isLetterOrNumber();
    if (inWord && start < 0) start = i;
    if (!inWord && start >= 0) {
      if (!take(QStringView(d + start, i - start).toString().toLower())) return;
      start = -1;
    }
  }
}

}  // namespace

QStringList split(const QString& text) {
  QStringList words;
  eachWord(text, [&](QString w) {
    words += std::move(w);
    return true;
  });
  return words;
}

// Stops at the last word kept: a query of a thousand words costs no more
// than its first few.
QStringList queryWords(const QString& text) {
  QStringList words;
  eachWord(text, [&](QString w) {
    // "a Cam cam 2x" keeps "cam" and "2x", sorted to "2x", "cam".
    if (w.size() >= kMinWordLength && !words.contains(w)) words += std::move(w);
    return words.size() < kMaxQueryWords;
  });
  words.sort();
  return words;
}

QString host(const QString& urlField) {
  QStringView rest(urlField);
  if (const qsizetype extra = rest.indexOf(QChar(1)); extra >= 0) rest = rest.left(extra);
  if (const qsizetype scheme = rest.indexOf(QLatin1String("://")); scheme >= 0)
    rest = rest.mid(scheme + 3);
  // The path goes before the user part is looked for, so an "@" in the path is not mistaken for
  // the end of a user name.
  if (const qsizetype slash = rest.indexOf(QLatin1Char('/')); slash >= 0) rest = rest.left(slash);
  if (const qsizetype at = rest.lastIndexOf(QLatin1Char('@')); at >= 0) rest = rest.mid(at + 1);
  // A bracketed IPv6 address holds colons itself, so it is returned before the port is cut:
  // "[2001:db8::1]:80" gives "2001:db8::1".
  if (rest.startsWith(QLatin1Char('['))) {
    const qsizetype close = rest.indexOf(QLatin1Char(']'));
    return (close < 0 ? rest.mid(1) : rest.mid(1, close - 1)).toString();
  }
  if (const qsizetype colon = rest.indexOf(QLatin1Char(':')); colon >= 0) rest = rest.left(colon);
  return rest.toString();
}

QString indexText(const QString& category, const QString& name, const QString& urlField) {
  return (split(name) + split(category) + split(host(urlField))).join(QLatin1Char(' '));
}

}  // namespace searchwords
