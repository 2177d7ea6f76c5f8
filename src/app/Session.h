#pragma once

#include <QString>
#include <functional>
#include <initializer_list>

#include "app/Steps.h"
#include "common/AtomicSave.h"
#include "common/IniFile.h"

// One run of the program as pref.ini sees it: the file is read once when the
// program starts, every part reads its settings from that copy, and what they
// store at the end goes back in one write. Start-up and shutdown run as named
// steps, each one whatever happened to the step before.
class Session {
 public:
  using Step = ::Step;

  // The file in the program directory; tests give their own.
  explicit Session(QString path = {});

  const QString& path() const { return m_path; }

  // Reads the file; before this the settings are empty.
  void load();
  const IniFile& settings() const { return m_settings; }
  IniFile& settings() { return m_settings; }

  // Writes the settings back whole. A file that could not be read whole
  // is not replaced.
  atomicsave::Result save() const;

  // Runs every step; one that fails is logged with its reason and the
  // next one runs.
  static void run(const char* stage, std::initializer_list<Step> steps) { runSteps(stage, steps); }

 private:
  QString m_path;
  IniFile m_settings;
};
