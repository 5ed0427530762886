#pragma once

#include <QIcon>

namespace corvana {

// The red heart, at 16 and 32 pixels.
inline QIcon ProgramIcon()
{
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/corvana-16.png"));
    icon.addFile(QStringLiteral(":/icons/corvana-32.png"));
    return icon;
}

} // namespace corvana
