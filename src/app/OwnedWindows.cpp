#include "app/OwnedWindows.h"

#include <QEvent>
#include <QWidget>

#include "app/AboutDialog.h"
#include "app/FavoritesDialog.h"
#include "common/IniFile.h"

OwnedWindows::OwnedWindows(QWidget* main, InternetListTargets internetList,
                           std::function<void(const QString& url)> openUrl)
    : QObject(main),
      m_main(main),
      m_internetListTargets(std::move(internetList)),
      m_openUrl(std::move(openUrl)) {}

void OwnedWindows::openInternetList() {
  const bool first = !m_internetList;
  if (first) {
    m_internetList = new InternetListWindow(m_internetListTargets, m_main);
    if (!m_internetListSize.isEmpty()) m_internetList->resize(m_internetListSize);
    m_internetList->installEventFilter(this);
  }
  showOwned(m_internetList, first);
}

void OwnedWindows::restore(const IniFile& ini) {
  const auto width =
      wholeValue(ini.value(QStringLiteral("INTERNET"), QStringLiteral("WIDTH")), 1, 100000);
  const auto height =
      wholeValue(ini.value(QStringLiteral("INTERNET"), QStringLiteral("HEIGHT")), 1, 100000);
  if (width && height) m_internetListSize = QSize(*width, *height);
}

void OwnedWindows::store(IniFile& ini) const {
  const QSize size = m_internetList ? m_internetList->size() : m_internetListSize;
  if (size.isEmpty()) return;
  ini.setValue(QStringLiteral("INTERNET"), QStringLiteral("WIDTH"), QString::number(size.width()));
  ini.setValue(QStringLiteral("INTERNET"), QStringLiteral("HEIGHT"),
               QString::number(size.height()));
}

bool OwnedWindows::eventFilter(QObject* watched, QEvent* event) {
  // Closing ends the window; its size stays for the next one.
  // Only the Internet List is watched. A window being destroyed still hides,
  // when it is a QWidget and no InternetListWindow any more.
  if (event->type() == QEvent::Hide && watched->isWidgetType())
    m_internetListSize = static_cast<QWidget*>(watched)->size();
  return false;
}

void OwnedWindows::manageFavorites(const QList<Favorite>& favorites) {
  if (m_manager) return showOwned(m_manager, false);
  m_manager = new FavoritesDialog(favorites, m_main);
  connect(m_manager, &FavoritesDialog::accepted, this, &OwnedWindows::favoritesEdited);
  showOwned(m_manager, true);
}

void OwnedWindows::showAbout() {
  AboutDialog about(m_main);
  connect(&about, &AboutDialog::linkRequested, this,
          [this](const QString& url) { m_openUrl(url); });
  setTopMost(&about, m_onTop);
  about.exec();
}

void OwnedWindows::setOnTop(bool onTop) {
  m_onTop = onTop;
  setTopMost(m_main, onTop);
  // Windows it owns would otherwise go behind it.
  for (QWidget* owned : {static_cast<QWidget*>(m_manager), static_cast<QWidget*>(m_internetList)})
    if (owned) setTopMost(owned, onTop);
}

void OwnedWindows::closeAll() {
  if (m_manager) m_manager->deleteLater();
  if (m_internetList) m_internetList->deleteLater();
}

void OwnedWindows::showOwned(QWidget* window, bool first) {
  // Owned by the main window (transient for it), and above it when it is.
  setTopMost(window, m_onTop);
  if (first) {
    // The designed size, or larger where the captions need it.
    window->resize(window->size().expandedTo(window->minimumSizeHint()));
    QRect r(QPoint(), window->size());
    r.moveCenter(m_main->frameGeometry().center());
    window->move(r.topLeft());
  }
  window->show();
  window->raise();
  window->activateWindow();
}

void OwnedWindows::setTopMost(QWidget* window, bool onTop) {
  if (window->testAttribute(Qt::WA_WState_Created) &&
      window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop)
    return;
  const bool wasVisible = window->isVisible();
  window->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
  if (wasVisible) window->show();  // changing the flags hides the window
}
