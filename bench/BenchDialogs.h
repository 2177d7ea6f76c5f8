#pragma once

#include <QQueue>

#include "common/Dialogs.h"

// Answers the viewer's file and input dialogs with texts queued in advance, so
// a benchmark can drive the real commands. Messages are answered Ok.
class BenchDialogs final : public Dialogs {
 public:
  BenchDialogs() { Dialogs::setInstance(this); }
  ~BenchDialogs() override { Dialogs::setInstance(nullptr); }

  QQueue<QString> files;
  QQueue<QString> inputs;

  Answer message(QWidget*, const QString&, const QString&, Icon, Buttons) override {
    return Answer::Ok;
  }
  std::optional<QString> input(QWidget*, const QString&, const QString&, const QString&) override {
    if (inputs.isEmpty()) return std::nullopt;
    return inputs.dequeue();
  }
  QString openFile(QWidget*, const QString&, const QString&, const QString&) override {
    return files.isEmpty() ? QString() : files.dequeue();
  }
  QString saveFile(QWidget*, const QString&, const QString&, const QString&) override {
    return files.isEmpty() ? QString() : files.dequeue();
  }
};
