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
    : QObject(parent), end_(std::move(end)) {}

void EndRequest::started() {
  started_ = true;
  if (pending_) attempt();
}

void EndRequest::request() {
  if (pending_) return;
  pending_ = true;
  if (started_)
    attempt();
  else
    closeDialogs();  // start-up goes on and takes the request at its end
}

void EndRequest::attempt() {
  // Inside a dialog's own loop the caller of the dialog has not finished yet:
  // close the dialog and come back once its loop is over.
  const bool closed = closeDialogs();
  if ((closed || QThread::currentThread()->loopLevel() > 1) && ++tries_ < kMaxTries) {
    QTimer::singleShot(kRetryMs, this, &EndRequest::attempt);
    return;
  }
  end_();
}
