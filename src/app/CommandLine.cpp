/*
 * Sorts the program's arguments without needing a window or application object. parse looks past
 * the toolkit's leading options and judges the first argument after them, while commandArguments
 * prepares what is left as the URL or path to open. The two share the rule that "--" ends the
 * options: parse lets it through as a normal run and commandArguments removes it.
 */
#include "app/CommandLine.h"

#include <QUrl>

#include "common/BuildInfo.h"

namespace commandline {

namespace {

// The toolkit takes these itself; each one is followed by its value.
bool isToolkitOptionWithValue(const QString& a) {
  static const QStringList names = {
      QStringLiteral("-platform"),        QStringLiteral("-platformpluginpath"),
      QStringLiteral("-platformtheme"),   QStringLiteral("-plugin"),
      QStringLiteral("-qwindowgeometry"), QStringLiteral("-qwindowicon"),
      QStringLiteral("-qwindowtitle"),    QStringLiteral("-display"),
      QStringLiteral("-geometry"),        QStringLiteral("-name"),
      QStringLiteral("-title"),           QStringLiteral("-style"),
      QStringLiteral("-stylesheet"),      QStringLiteral("-session"),
  };
  // Dropping one character turns "--style" into "-style", which is in the list.
  return names.contains(a) || names.contains(a.mid(1));  // "--style" works too
}

// The forms with "=" carry their value in the same argument, so parse steps over one argument for
// them, not two.
bool isToolkitFlag(const QString& a) {
  static const QStringList names = {QStringLiteral("-reverse"), QStringLiteral("-nograb"),
                                    QStringLiteral("-dograb"), QStringLiteral("-sync"),
                                    QStringLiteral("-widgetcount")};
  return names.contains(a) || a.startsWith(QLatin1String("-style=")) ||
         a.startsWith(QLatin1String("-stylesheet=")) ||
         a.startsWith(QLatin1String("-qmljsdebugger="));
}

}  // namespace

// For "-platform offscreen --help" the loop skips two arguments and finds Help. If an option's
// value is missing, i passes the end, which the size test below catches and treats as a plain run.
Parsed parse(const QStringList& arguments) {
  qsizetype i = 0;
  while (i < arguments.size()) {
    if (isToolkitOptionWithValue(arguments[i]))
      i += 2;
    else if (isToolkitFlag(arguments[i]))
      ++i;
    else
      break;
  }
  if (i >= arguments.size()) return {};
  const QString& first = arguments[i];
  if (first == QLatin1String("--help") || first == QLatin1String("-h")) return {Action::Help, {}};
  if (first == QLatin1String("--version")) return {Action::Version, {}};
  // A lone "-" is a name like any other.
  if (first.size() > 1 && first.startsWith(QLatin1Char('-')) && first != QLatin1String("--"))
    return {Action::Unknown, first};
  return {};
}

// Given "--" and "-a.ovm", this returns "-a.ovm" alone. Only a leading "--" is dropped; a later
// one stays part of the text.
QStringList commandArguments(const QStringList& arguments) {
  QStringList rest = arguments;
  if (!rest.isEmpty() && rest.constFirst() == QLatin1String("--")) rest.removeFirst();
  // The desktop's %u may hand a local file over as a file: URL.
  if (rest.size() == 1 && rest[0].startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
    const QUrl url(rest[0]);
    // A file: URL that yields no path is left as it was, so the argument never turns into an empty
    // text.
    if (url.isLocalFile() && !url.toLocalFile().isEmpty()) rest[0] = url.toLocalFile();
  }
  return rest;
}

bool isWebAddress(const QString& text) {
  for (const char* scheme : {"http://", "https://", "rtsp://", "rtsps://"})
    if (text.startsWith(QLatin1String(scheme), Qt::CaseInsensitive)) return true;
  return false;
}

QString usage() {
  return QStringLiteral(
      "Usage: ovisto [URL | PATH]\n"
      "       ovisto --timelapse FOLDER --out FILE [--fps N] [--from ISO-TIME] [--to ISO-TIME]\n"
      "       ovisto --help | --version\n"
      "\n"
      "Shows webcam pictures. With an argument:\n"
      "  URL    an http:// or https:// address: the picture there is shown;\n"
      "         an rtsp:// or rtsps:// address: the stream there is played\n"
      "  PATH   a movie (*.ovm) to load, or a zipped cam list (*.camz) to import;\n"
      "         it may be enclosed in double quotes\n"
      "When Ovisto already runs, the argument is handed to it.\n"
      "\n"
      "  --timelapse    make a video (.mp4, .webm) or animated GIF of the JPEGs in\n"
      "                 FOLDER, a cam's recordings or any folder, and exit\n"
      "  -h, --help     show this text and exit\n"
      "      --version  show the version and exit\n"
      "  --             end of options: the rest is a PATH\n");
}

QString versionText() { return QStringLiteral("Ovisto ") + buildinfo::version(); }

}  // namespace commandline
