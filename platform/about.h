#pragma once

#include <QString>

namespace corvana {

// The help document that an installation puts beside the program
// (PREFIX/share/doc/corvana/corvana.html for PREFIX/bin/corvana); empty when there is none.
QString InstalledHelpFile(const QString& programDir);

// What Help, About Corvana says: the version, the licence and where the help is.
QString AboutText(const QString& installedHelp);

} // namespace corvana
