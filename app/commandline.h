#pragma once

#include <QString>
#include <QStringList>

namespace corvana {

// What the program was asked to do from its command line.
struct CommandLine
{
    enum class Action { Run, Help, Version, Error, ListBrowsers };
    Action action = Action::Run;
    QString document; // Run: the document to open, made absolute; empty for none
    QString error;    // Error: what was wrong, for the user
    QString browser;  // Run: the browser profile to open (its identifier); empty for none
};

// args as the program received them, the program's own name first.
CommandLine ParseCommandLine(const QStringList& args, const QString& currentDir);

// The text that --help prints.
QString UsageText();
// The text that --version prints.
QString VersionText();

// One line of --browsers: identifier, name and store, tab-separated, each with its control
// characters written as \x1b-style escapes, so that a name can neither act on the terminal
// nor break the line.
QString BrowserListLine(const QString& id, const QString& name, const QString& store);

} // namespace corvana
