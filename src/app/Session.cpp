/*
 * Fixes the settings path at construction, so that load and save use the same file.
 */
#include "app/Session.h"

#include "common/ProgramDir.h"

Session::Session(QString path)
    : m_path(path.isEmpty() ? programdir::file(QStringLiteral("pref.ini")) : std::move(path)) {}

void Session::load() { m_settings = IniFile::load(m_path); }

atomicsave::Result Session::save() const { return m_settings.save(m_path); }
