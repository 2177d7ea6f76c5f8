#include "app/AppMain.h"

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <optional>

#include "app/AppIcon.h"
#include "app/AppStyle.h"
#include "app/CommandLine.h"
#include "app/EndRequest.h"
#include "app/FontPreload.h"
#include "app/Handoff.h"
#include "app/MainWindow.h"
#include "app/SignalBridge.h"
#include "common/LagMeter.h"
#include "common/PasswordStore.h"
#include "common/ProgramDir.h"
#include "keyring/KeychainStore.h"
#include "record/TimelapseCommand.h"

namespace {

// Long enough for a running copy busy with a large list or a movie.
constexpr int kHandoffDeadlineMs = 3000;

void print(std::FILE* stream, const QString& text) {
  std::fputs(text.toLocal8Bit().constData(), stream);
  std::fflush(stream);
}

// Options are answered before the toolkit starts, so they need no display.
std::optional<int> answerOptions(int argc, char** argv) {
  QStringList arguments;
  for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  if (timelapsecommand::wanted(arguments)) {
    QCoreApplication app(argc, argv);
    return timelapsecommand::run(arguments);
  }
  const commandline::Parsed parsed = commandline::parse(arguments);
  switch (parsed.action) {
    case commandline::Action::Run:
      return std::nullopt;
    case commandline::Action::Help:
      print(stdout, commandline::usage());
      return 0;
    case commandline::Action::Version:
      print(stdout, commandline::versionText() + QLatin1Char('\n'));
      return 0;
    case commandline::Action::Unknown:
      print(stderr, QStringLiteral("ovisto: unknown option %1\n\n").arg(parsed.option) +
                        commandline::usage());
      return 2;
  }
  return std::nullopt;
}

}  // namespace

int runOvisto(int argc, char** argv) {
  if (const std::optional<int> code = answerOptions(argc, argv)) return *code;
  FontPreload fonts;
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Ovisto"));
  // Lets the desktop match the windows to the installed desktop entry.
  QGuiApplication::setDesktopFileName(QStringLiteral("org.ovisto.Ovisto"));
  QApplication::setStyle(new AppStyle(QApplication::style()->name()));
  QApplication::setWindowIcon(appIcon());
  // The program ends through the main window's shutdown only, also while it
  // sits hidden in the tray and another window closes.
  QApplication::setQuitOnLastWindowClosed(false);

  const QString text =
      handoff::commandText(commandline::commandArguments(QApplication::arguments().mid(1)));
  const QString command = handoff::normalise(text);
  QString problem;
  const QString folder = handoff::socketFolder(&problem);
  if (!problem.isEmpty())
    print(stderr, QStringLiteral("Ovisto: no hand-off between copies: %1\n").arg(problem));
  const QString name =
      folder.isEmpty() ? QString() : handoff::socketPath(folder, programdir::path());
  // A second copy hands its command line over and ends, saving nothing. One
  // that cannot be sure the running copy has it must not start beside it:
  // both would write the same files.
  if (!text.isEmpty() && !name.isEmpty()) {
    switch (handoff::deliver(name, command, kHandoffDeadlineMs)) {
      case handoff::Delivery::Delivered:
        return 0;
      case handoff::Delivery::NoAnswer:
        print(stderr, QStringLiteral("Ovisto is running but did not answer\n"));
        return 1;
      case handoff::Delivery::NoCopy:
        break;
    }
  }

  // Logins remembered in the desktop's keyring; without one, for this run only.
  KeychainStore keyring;
  Passwords passwords(&keyring);
  Passwords::setInstance(&passwords);
  struct Uninstall {
    ~Uninstall() { Passwords::setInstance(nullptr); }
  } uninstall;

  SignalBridge signals;
  HandoffServer server;
  if (!name.isEmpty()) server.listen(name);

  fonts.wait();
  MainWindow window;
  QObject::connect(&server, &HandoffServer::received, &window, &MainWindow::txtCom_Change,
                   Qt::QueuedConnection);
  EndRequest end([&window] { window.endProgram(MainWindow::EndKind::Unattended); });
  // Queued, so texts handed over before the signal are handled first.
  QObject::connect(&signals, &SignalBridge::terminationRequested, &end, &EndRequest::request,
                   Qt::QueuedConnection);
  bool ended = false;
  QObject::connect(&window, &MainWindow::ended, &app, [&app, &ended] {
    ended = true;
    app.quit();
  });

  window.Form_Load(text.isEmpty() ? std::nullopt : std::optional<QString>(command));
  end.started();
  if (ended) return 0;
  window.show();
  // A diagnostic for measuring the window from outside: off unless asked for.
  std::optional<LagMeter> lag;
  QTimer lagReport;
  if (qEnvironmentVariableIsSet("OVISTO_LAG_REPORT")) {
    lag.emplace();
    lag->start();
    QObject::connect(&lagReport, &QTimer::timeout, [&lag] {
      print(stderr,
            QStringLiteral("max-lag-ms %1\n").arg(double(lag->takeMaxLagNs()) / 1e6, 0, 'f', 3));
    });
    lagReport.start(1000);
  }
  return app.exec();
}
