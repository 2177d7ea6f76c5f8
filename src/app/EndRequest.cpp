#include "app/EndRequest.h"

#include <QApplication>
#include <QThread>
#include <QTimer>
#include <QWidget>

namespace {

// True when there was one to close.
bool closeDialogs() {
  bool closed = false;
  for (int i = 0; i < 16; ++i) {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog) break;
    dialog->close();
    closed = true;
  }
  return closed;
}

}  // namespace

EndRequest::EndRequest(std::function<void()> end, QObject* parent)
    : QObject(parent), m_end(std::move(end)) {}

void EndRequest::started() {
  m_started = true;
  if (m_pending) attempt();
}

void EndRequest::request() {
  if (m_pending) return;
  m_pending = true;
  if (m_started)
    attempt();
  else
    closeDialogs();  // start-up goes on and takes the request at its end
}

void EndRequest::attempt() {
  // Inside a dialog's own loop the caller of the dialog has not finished yet:
  // close the dialog and come back once its loop is over.
  const bool closed = closeDialogs();
  if ((closed || QThread::currentThread()->loopLevel() > 1) && ++m_tries < kMaxTries) {
    QTimer::singleShot(kRetryMs, this, &EndRequest::attempt);
    return;
  }
  m_end();
}
