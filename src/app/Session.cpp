#include "app/Session.h"

#include <QtGlobal>
#include <exception>

#include "common/ProgramDir.h"

Session::Session(QString path)
    : m_path(path.isEmpty() ? programdir::file(QStringLiteral("pref.ini")) : std::move(path)) {}

void Session::load() { m_settings = IniFile::load(m_path); }

atomicsave::Result Session::save() const { return m_settings.save(m_path); }

void Session::run(const char* stage, std::initializer_list<Step> steps) {
  for (const Step& step : steps) {
    try {
      step.run();
    } catch (const std::exception& e) {
      qWarning("%s: step \"%s\" failed: %s", stage, step.name, e.what());
    } catch (...) {
      qWarning("%s: step \"%s\" failed: unknown exception", stage, step.name);
    }
  }
}
