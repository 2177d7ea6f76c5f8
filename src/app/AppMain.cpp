#include "app/AppMain.h"

#include <QApplication>

#include "app/AppIcon.h"
#include "app/AppStyle.h"
#include "app/EndRequest.h"
#include "app/FontPreload.h"
#include "app/Handoff.h"
#include "app/SignalBridge.h"
#include "app/frmTarvel.h"
#include "common/ProgramDir.h"

int runOvisto(int argc, char** argv) {
  FontPreload fonts;
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Ovisto"));
  QApplication::setStyle(new AppStyle(QApplication::style()->name()));
  QApplication::setWindowIcon(appIcon());
  // The program ends through the main window's shutdown only, also while it
  // sits hidden in the tray and another window closes.
  QApplication::setQuitOnLastWindowClosed(false);

  const QString text = handoff::commandText(QApplication::arguments().mid(1));
  const QString command = handoff::normalise(text);
  const QString name = handoff::serverName(ProgramDir::path());
  // A second copy hands its command line over and ends, saving nothing.
  if (!text.isEmpty() && handoff::send(name, command, 900)) return 0;

  SignalBridge signals;
  HandoffServer server;
  server.listen(name);

  fonts.wait();
  frmTarvel window;
  QObject::connect(&server, &HandoffServer::received, &window, &frmTarvel::txtCom_Change,
                   Qt::QueuedConnection);
  EndRequest end([&window] { window.endProgram(frmTarvel::EndKind::Unattended); });
  // Queued, so texts handed over before the signal are handled first.
  QObject::connect(&signals, &SignalBridge::terminationRequested, &end, &EndRequest::request,
                   Qt::QueuedConnection);
  bool ended = false;
  QObject::connect(&window, &frmTarvel::ended, &app, [&app, &ended] {
    ended = true;
    app.quit();
  });

  window.Form_Load(text.isEmpty() ? std::nullopt : std::optional<QString>(command));
  end.started();
  if (ended) return 0;
  window.show();
  return app.exec();
}
