/*
 * Finds the installed help relative to the program's directory and builds the About text, which
 * mentions that help only when a path is given.
 */
#include "platform/about.h"

#include <QDir>
#include <QFileInfo>

namespace corvana {

QString InstalledHelpFile(const QString& programDir)
{
    // The ".." is folded in the text alone: /usr/bin gives /usr/share/doc/corvana/corvana.html.
    const QString file =
        QDir::cleanPath(programDir + QStringLiteral("/../share/doc/corvana/corvana.html"));
    return QFileInfo(file).isFile() ? file : QString();
}

QString AboutText(const QString& installedHelp)
{
    // CORVANA_VERSION must be a string literal, because it is joined to its neighbours at compile
    // time.
    QString text = QStringLiteral(
        "Corvana " CORVANA_VERSION "\n"
        "Lists the links of an HTML file, usually a browser's bookmark export, to open, prune "
        "and save them.\n\n"
        "MIT License. Copyright (c) 2026 The Corvana developers.\n\n"
        "Help: Help, Contents (F1) shows the help in Corvana.");
    if (!installedHelp.isEmpty())
        text += QStringLiteral(" It is also installed as %1.")
                    .arg(QDir::toNativeSeparators(installedHelp));
    return text;
}

} // namespace corvana
