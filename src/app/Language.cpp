/*
 * Turns a language file into a list of captions, each paired with the name of the control it is
 * meant for. The table fixes which captions exist and in what order; LoadLanguage() walks it and
 * looks up each key, so entries in the file that the table does not name have no effect.
 */
#include "app/Language.h"

#include "common/IniFile.h"

// Built on the first call and kept until the program ends, so the returned reference stays valid.
// A key may serve several controls: LIST gives its text to both mnuViewList and opt1.
const QList<CaptionEntry>& captionTable() {
  static const QList<CaptionEntry> table = {
      {"OPTION", "mnuOpt", "Options", "Options"},
      {"INTLIST", "mnuOptInt", "Internet List", "Internet List"},
      {"IMPLIST", "mnuOptImport", "Import List", "Import List"},
      {"RELIST", "mnuOptReload", "Reload List", "Reload List"},
      {"EXIT", "mnuOptExit", "Exit", "Exit"},
      {"EXITNOSAVE", "mnuOptExitWO", "Exit Without Saving", "Exit Without Saving"},
      {"ONTOP", "mnuOptOnTop", "Always on Top", "Always On Top"},
      {"VIEW", "mnuView", "View", "View"},
      {"LIST", "mnuViewList", "List", "List"},
      {"VTB", "mnuViewTb", "Toolbar", "ToolBar"},
      {"VNEW", "mnuViewNew", "New Images Only", "New Images Only"},
      {"VGOTO", "mnuViewGoto", "Goto Bar", "Goto Bar"},
      {"FAV", "mnuFav", "Favorites", "Favorites"},
      {"MANFAV", "mnuFavMan", "Manage Favorites", "Manage Favorites"},
      {"HELP", "mnuHelp", "Help", "Help"},
      {"ABOUT", "mnuHelpAb", "About", "About"},
      {"OHELP", "mnuHelpH", "Online Help", "Online Help"},
      {"LIST", "opt1", "List", "List"},
      {"BADD", "opt0", "Add", "Add"},
      {"BADDIT", "cmdAdd", "Add It", "Add It"},
      {"CATEGORY", "lbl_0", "Category:", "Category"},
      {"NAME", "lbl_2", "Name:", "Name"},
      {"EXTRA", "lbl_3", "Extra Header: (ie. Cookie)", "Extra Header (ie: Cookie)"},
      {"ADDINT", "chkAdd", "Add to Internet Database", "Add to internet database."},
  };
  return table;
}

QList<Caption> LoadLanguage(const QString& fileName) {
  const IniFile ini = IniFile::load(fileName);
  QList<Caption> out;
  for (const CaptionEntry& e : captionTable()) {
    // Keys are looked up in lower case, OPTION as "option". An empty result takes the row's
    // fallback, so the returned list has one caption per table row even when a translation is
    // incomplete.
    QString text = ini.value(QStringLiteral("MAIN"), QString::fromLatin1(e.key).toLower());
    if (text.isEmpty()) text = QString::fromLatin1(e.fallback);
    out.append({QString::fromLatin1(e.target), text});
  }
  return out;
}
