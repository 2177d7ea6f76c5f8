// The toolbar's commands and the refresh countdown it starts and stops.
#include <QTimer>

#include "feed/CamFeed.h"
#include "viewer/RefreshMenu.h"
#include "viewer/ViewerToolBar.h"
#include "viewer/WebCam.h"

// ---- countdown

void WebCam::TimerButton() {
  // The button's own state decides: pressed starts the feed, released goes on to the stop below.
  if (tbMain->timerPressed()) {
    m_feed->start();
    return;
  }
  // This and wasLive are read before stop(), because stopping can change what the feed reports
  // about itself.
  const bool waitingOutFailure = m_feed->retrying() && !m_feed->fetching();
  const bool wasLive = m_feed->isLive();
  m_feed->stop();
  if (wasLive) endFetch();
  if (waitingOutFailure) {
    m_holdStatus = false;  // stopping the watch dismisses its error
    tmrFalse->start();
  }
}

void WebCam::tmrRe_Timer() { m_feed->tick(); }

void WebCam::mnuTmrSel_Click(int index) {
  mnuTmr->tick(index);
  // The index of a fixed item is itself the period in seconds, so index 30 sets 30 seconds. Only
  // kCustom has to ask for a number.
  if (index != RefreshMenu::kCustom) {
    mnuTmr->showCustom(std::nullopt);
    m_feed->countdown().setPeriod(index);
    return;
  }
  // An empty answer leaves the countdown's period as it was.
  if (const std::optional<int> seconds = RefreshMenu::askCustom(this)) setCustomPeriod(*seconds);
}

void WebCam::setCustomPeriod(int seconds) {
  mnuTmr->showCustom(seconds);
  m_feed->countdown().setPeriod(seconds);
}

// Takes a period rather than a menu index, and leaves it to tickPeriod() to settle what the menu
// ticks.
void WebCam::SetRefreshPeriod(int seconds) {
  mnuTmr->tickPeriod(seconds);
  m_feed->countdown().setPeriod(seconds);
}

// ---- toolbar

void WebCam::tbMain_ButtonClick(int index) {
  switch (index) {
    case ViewerToolBar::Open:
      OpenImage();
      break;
    case ViewerToolBar::Save:
      SaveImage();
      break;
    case ViewerToolBar::Back:
      Back();
      break;
    case ViewerToolBar::Forward:
      Forward();
      break;
    case ViewerToolBar::Stop:
      StopFetch();
      break;
    case ViewerToolBar::Refresh:
      // Without an address there is nothing to fetch, so the press is ignored.
      if (!m_url.isEmpty()) Refresh();
      break;
    case ViewerToolBar::Timer:
      TimerButton();
      break;
    case ViewerToolBar::Delete:
      DeleteButton();
      break;
    case ViewerToolBar::PlayMovie:
      // The plain button passes 0, while a choice from its menu passes the item's number through
      // tbMain_ButtonMenuClick.
      PlayMovie(0);
      break;
    case ViewerToolBar::StopMovie:
      StopMovie();
      break;
    case ViewerToolBar::ToggleView:
      ToggleView();
      break;
    default:
      break;
  }
}

// Items count from 1. For Open and Save, item 1 does the same as the button; for Delete it removes
// the current entry without stepping to another.
void WebCam::tbMain_ButtonMenuClick(int index, int item) {
  switch (index) {
    case ViewerToolBar::Open:
      if (item == 1) OpenImage();
      if (item == 2) OpenMovie();
      break;
    case ViewerToolBar::Save:
      if (item == 1) SaveImage();
      if (item == 2) SaveMovieCommand();
      break;
    case ViewerToolBar::Delete:
      if (item == 1) DeleteCurrent();
      if (item == 2) DeleteAll();
      break;
    case ViewerToolBar::PlayMovie:
      PlayMovie(item);
      break;
    default:
      break;
  }
}
