#include "server/Commands.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>

#include "camlist/ListFile.h"
#include "common/AtomicSave.h"
#include "common/ProgramDir.h"
#include "net/DirectoryProtocol.h"
#include "server/DirectoryServer.h"
#include "server/DirectoryStore.h"

namespace {

const char kUsage[] =
    "usage: ovisto-directory COMMAND [--db URL]\n"
    "commands:\n"
    "  serve               answer the Internet List and take submitted cams\n"
    "  pending [--refused] the cams waiting for approval, or those the picture\n"
    "                      check turned down\n"
    "  approve ID | reject ID\n"
    "  remove URL          take a published cam off the directory\n"
    "  stats               counts per category\n"
    "  import FILE         a list.dat or zipped cam list, published at once\n"
    "  export FILE         every published cam as a zipped cam list\n"
    "  bench --cams N      fill an empty directory with N generated cams\n"
    "options:\n"
    "  --db URL                  sqlite:PATH (default: directory.db in the program\n"
    "                            directory, $OVISTO_HOME else ~/.local/share/ovisto) or\n"
    "                            postgresql://USER:PASSWORD@HOST:PORT/NAME; missing parts\n"
    "                            come from the PG* variables\n"
    "  --listen HOST:PORT        serve: where to listen (default 127.0.0.1:8080)\n"
    "  --threads N               serve: serving threads (default: one per core)\n"
    "  --trusted-proxy ADDRESS   serve: the reverse proxy whose X-Real-IP names the client\n"
    "  --metrics-listen HOST:PORT  serve: /healthz and /metrics there (default: off)\n"
    "  --operator-listen [HOST:]PORT  serve: the moderation page there; HOST is\n"
    "                            127.0.0.1 unless given (default: off)\n"
    "  --operator-token FILE     serve: the token that opens the moderation page, made\n"
    "                            there on first start, owner-readable only (default:\n"
    "                            operator.token in the program directory)\n"
    "  --allow-private           serve: the picture check may fetch from private\n"
    "                            networks (a directory for a LAN)\n"
    "  --request-timeout-ms N    serve: a request must arrive within this (10000)\n"
    "  --check-timeout-ms N      serve: the picture check's time-out (10000)\n"
    "  --max-connections N       serve: open connections kept; past this the oldest\n"
    "                            idle one is closed (16384)\n"
    "  --refused                 pending: the refused list\n"
    "  --cams N                  bench: how many cams\n"
    "  --help                    this text\n";

void out(const QString& line) {
  std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
  std::fflush(stdout);
}

int failed(const QString& message) {
  std::fprintf(stderr, "ovisto-directory: %s\n", qPrintable(message));
  return 1;
}

int help() {
  std::fputs(kUsage, stdout);
  return 0;
}

int usage(const QString& why) {
  std::fprintf(stderr, "ovisto-directory: %s\n%s", qPrintable(why), kUsage);
  return 2;
}

struct Arguments {
  QString command;
  QStringList positional;
  QHash<QString, QString> options;
  QString error;
};

Arguments parse(const QStringList& args) {
  static const QStringList valued = {"--db",
                                     "--listen",
                                     "--threads",
                                     "--trusted-proxy",
                                     "--cams",
                                     "--request-timeout-ms",
                                     "--check-timeout-ms",
                                     "--metrics-listen",
                                     "--operator-listen",
                                     "--operator-token",
                                     "--max-connections"};
  static const QStringList flags = {"--allow-private", "--refused", "--help"};
  Arguments a;
  for (qsizetype i = 0; i < args.size(); ++i) {
    const QString& arg = args[i];
    if (valued.contains(arg)) {
      if (i + 1 >= args.size()) {
        a.error = arg + QLatin1String(" needs a value");
        return a;
      }
      a.options.insert(arg, args[++i]);
    } else if (flags.contains(arg)) {
      a.options.insert(arg, QString());
    } else if (arg.startsWith(QLatin1String("--"))) {
      a.error = QLatin1String("unknown option ") + arg;
      return a;
    } else if (a.command.isEmpty()) {
      a.command = arg;
    } else {
      a.positional += arg;
    }
  }
  return a;
}

int number(const Arguments& a, const QString& option, int fallback, bool* ok) {
  if (!a.options.contains(option)) return fallback;
  const int v = a.options.value(option).toInt(ok);
  *ok = *ok && v > 0;
  return v;
}

double rssMb() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:"))
      return line.mid(6).trimmed().split(' ').first().toDouble() / 1024;
  return 0;
}

int stopPipe[2] = {-1, -1};

void onStopSignal(int) {
  const char c = 1;
  [[maybe_unused]] const auto n = ::write(stopPipe[1], &c, 1);
}

// "HOST:PORT", "[v6]:PORT" or ":PORT" (every address).
bool hostPort(const QString& text, QString* host, quint16* port) {
  const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
  bool ok = false;
  const uint p = text.mid(colon + 1).toUInt(&ok);
  if (colon < 0 || !ok || p > 65535) return false;
  *port = quint16(p);
  QString h = text.left(colon);
  if (h.startsWith(QLatin1Char('[')) && h.endsWith(QLatin1Char(']'))) h = h.mid(1, h.size() - 2);
  *host = h;
  return true;
}

int serve(const Arguments& a, const QString& db, bool named) {
  ServeOptions o;
  o.db = db;
  // A fresh install starts with an empty directory at the default place.
  o.createIfMissing = !named;
  if (!named) QDir().mkpath(QFileInfo(db.mid(7)).absolutePath());
  if (a.options.contains("--listen") && !hostPort(a.options.value("--listen"), &o.host, &o.port))
    return usage(QLatin1String("--listen wants HOST:PORT"));
  if (a.options.contains("--metrics-listen") &&
      (!hostPort(a.options.value("--metrics-listen"), &o.metricsHost, &o.metricsPort) ||
       o.metricsHost.isEmpty()))
    return usage(QLatin1String("--metrics-listen wants HOST:PORT"));
  if (a.options.contains("--operator-listen")) {
    QString spec = a.options.value("--operator-listen");
    if (!spec.contains(QLatin1Char(':'))) spec.prepend(QLatin1String("127.0.0.1:"));
    if (!hostPort(spec, &o.operatorHost, &o.operatorPort) || o.operatorHost.isEmpty())
      return usage(QLatin1String("--operator-listen wants [HOST:]PORT"));
  }
  o.operatorToken = a.options.contains("--operator-token") ? a.options.value("--operator-token")
                                                           : programdir::file("operator.token");
  o.allowPrivate = a.options.contains("--allow-private");
  bool ok = true;
  o.threads = number(a, "--threads", 0, &ok);
  o.requestTimeoutMs = number(a, "--request-timeout-ms", o.requestTimeoutMs, &ok);
  o.checkTimeoutMs = number(a, "--check-timeout-ms", o.checkTimeoutMs, &ok);
  o.maxConnections = number(a, "--max-connections", o.maxConnections, &ok);
  if (!ok) return usage(QLatin1String("a number option wants a positive whole number"));
  o.trustedProxy = a.options.value("--trusted-proxy");

  if (::pipe(stopPipe) != 0) return failed(QLatin1String("cannot make a pipe"));
  QSocketNotifier stop(stopPipe[0], QSocketNotifier::Read);
  QObject::connect(&stop, &QSocketNotifier::activated, qApp, &QCoreApplication::quit);
  std::signal(SIGTERM, onStopSignal);
  std::signal(SIGINT, onStopSignal);
  std::signal(SIGPIPE, SIG_IGN);
  // Room for the connections the server keeps, as far as the system allows.
  rlimit files{};
  if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
  }

  DirectoryServer server(o);
  QString error;
  if (!server.start(&error)) return failed(error);
  out(QStringLiteral("listening on %1:%2").arg(o.host.isEmpty() ? "*" : o.host).arg(server.port()));
  if (!o.metricsHost.isEmpty())
    out(QStringLiteral("metrics on %1:%2").arg(o.metricsHost).arg(server.metricsPort()));
  if (!o.operatorHost.isEmpty())
    out(QStringLiteral("operator page on %1:%2").arg(o.operatorHost).arg(server.operatorPort()));
  return QCoreApplication::exec();
}

int import(DirectoryStore& store, const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    return failed(path + QLatin1String(": ") + file.errorString());
  const QByteArray bytes = file.readAll();
  const bool zipped = bytes.startsWith(listfile::kZipMagic);
  const listfile::Parsed parsed = listfile::parse(bytes, zipped);
  size_t i = 0;
  const ImportResult r = store.import([&](CamRecord& cam) {
    if (i >= parsed.records.size()) return false;
    const listfile::Record& rec = parsed.records[i++];
    cam = {rec.category, rec.name, rec.urlField};
    return true;
  });
  out(QStringLiteral("imported %1 cams (%2 already listed, %3 skipped)")
          .arg(r.added)
          .arg(r.duplicates)
          .arg(r.skipped));
  return 0;
}

int exportTo(DirectoryStore& store, const QString& path) {
  std::vector<listfile::Record> records;
  store.forEachPublished([&](const CamRecord& c) {
    records.push_back({c.category, c.name, c.url});
  });
  const QByteArray bytes = listfile::encode(records, true);
  if (records.empty()) return failed(QLatin1String("no published cams to export"));
  if (const atomicsave::Result saved = atomicsave::save(path, bytes); !saved)
    return failed(atomicsave::failureText(path, saved));
  out(QStringLiteral("exported %1 cams to %2").arg(records.size()).arg(path));
  return 0;
}

// Names and addresses with a word of their own per cam, so a search for the
// cam's number finds one cam.
int bench(DirectoryStore& store, int cams) {
  static const char* places[] = {"Harbour",  "Market", "Bridge", "Station", "Beach",
                                 "Mountain", "Square", "Tower",  "Garden",  "Airport"};
  const QStringList categories = directory::categories();
  qint64 i = 0;
  QElapsedTimer timer;
  timer.start();
  const ImportResult r = store.import([&](CamRecord& cam) {
    if (i >= cams) return false;
    cam.category = categories[int(i % categories.size())];
    const QString n = QString::number(i);
    cam.name = QLatin1String(places[(i / 9) % 10]) + QLatin1String(" view ") + n;
    cam.url = QLatin1String("http://cam") + QString::number(i % 5000) +
              QLatin1String(".example.net/live/") + n + QLatin1String(".jpg");
    ++i;
    return true;
  });
  out(QStringLiteral("import-ms %1").arg(double(timer.nsecsElapsed()) / 1e6, 0, 'f', 3));
  out(QStringLiteral("rss %1").arg(rssMb(), 0, 'f', 1));
  if (r.added != cams) return failed(QStringLiteral("the directory was not empty"));
  return 0;
}

QString when(qint64 secs) { return QDateTime::fromSecsSinceEpoch(secs).toString(Qt::ISODate); }

// NOLINTNEXTLINE(readability-function-cognitive-complexity): flat dispatch on the command name
int operate(const Arguments& a, DirectoryStore& store) {
  const QString& c = a.command;
  const QString arg = a.positional.value(0);
  if (c == QLatin1String("pending") && a.options.contains("--refused")) {
    const QList<RefusedCam> list = store.refused();
    if (list.isEmpty()) out(QStringLiteral("no cams were refused"));
    for (const RefusedCam& r : list)
      out(QStringList{QString::number(r.cam.id), when(r.cam.submittedAt), r.cam.address,
                      r.cam.cam.category, r.cam.cam.name, r.cam.cam.url, r.reason}
              .join(QLatin1Char('\t')));
    return 0;
  }
  if (c == QLatin1String("pending")) {
    const QList<PendingCam> list = store.pending();
    if (list.isEmpty()) out(QStringLiteral("no cams are waiting"));
    for (const PendingCam& p : list)
      out(QStringList{QString::number(p.id), when(p.submittedAt), p.address, p.cam.category,
                      p.cam.name, p.cam.url}
              .join(QLatin1Char('\t')));
    return 0;
  }
  if (c == QLatin1String("approve") || c == QLatin1String("reject")) {
    bool ok = false;
    const qint64 id = arg.toLongLong(&ok);
    if (!ok) return usage(c + QLatin1String(" wants the ID that pending shows"));
    if (c == QLatin1String("reject")) {
      if (!store.reject(id)) return failed(QStringLiteral("no waiting cam has ID %1").arg(id));
      out(QStringLiteral("rejected %1").arg(id));
      return 0;
    }
    switch (store.approve(id)) {
      case DirectoryStore::Outcome::NoSuchId:
        return failed(QStringLiteral("no waiting cam has ID %1").arg(id));
      case DirectoryStore::Outcome::AlreadyListed:
        out(QStringLiteral("%1 was listed already; taken off the queue").arg(id));
        return 0;
      case DirectoryStore::Outcome::Done:
        out(QStringLiteral("approved %1").arg(id));
        return 0;
    }
  }
  if (c == QLatin1String("remove")) {
    if (!store.remove(arg)) return failed(QLatin1String("no published cam has the URL ") + arg);
    out(QLatin1String("removed ") + arg);
    return 0;
  }
  if (c == QLatin1String("import")) return import(store, arg);
  if (c == QLatin1String("export")) return exportTo(store, arg);
  if (c == QLatin1String("stats")) {
    const StoreStats s = store.stats();
    out(QStringLiteral("backend %1").arg(store.backend()));
    out(QStringLiteral("schema %1").arg(s.schemaVersion));
    out(QStringLiteral("published %1").arg(s.published));
    out(QStringLiteral("pending %1").arg(s.pending));
    for (const auto& [category, count] : s.categories)
      out(QStringLiteral("category %1 %2").arg(category).arg(count));
    return 0;
  }
  bool ok = false;
  const int cams = a.options.value("--cams").toInt(&ok);
  if (!ok || cams <= 0) return usage(QLatin1String("bench wants --cams N"));
  return bench(store, cams);
}

}  // namespace

int runCommand(const QStringList& arguments) {
  const Arguments a = parse(arguments);
  if (!a.error.isEmpty()) return usage(a.error);
  if (a.options.contains("--help") || a.command == QLatin1String("help")) return help();
  static const QStringList withArg = {"approve", "reject", "remove", "import", "export"};
  static const QStringList bare = {"serve", "pending", "stats", "bench"};
  if (a.command.isEmpty()) return usage(QLatin1String("no command given"));
  if (!withArg.contains(a.command) && !bare.contains(a.command))
    return usage(QLatin1String("unknown command ") + a.command);
  if (a.positional.size() != (withArg.contains(a.command) ? 1 : 0))
    return usage(a.command + QLatin1String(": wrong number of arguments"));

  const bool named = a.options.contains("--db");
  const QString db = named ? a.options.value("--db") : defaultDatabaseUrl();
  if (a.command == QLatin1String("serve")) return serve(a, db, named);
  try {
    const bool create =
        !named || a.command == QLatin1String("import") || a.command == QLatin1String("bench");
    auto store = openStore({db, QStringLiteral("operator"), create, true});
    return operate(a, *store);
  } catch (const StoreError& e) {
    return failed(e.message());
  }
}
