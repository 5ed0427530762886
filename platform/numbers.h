#pragma once

#include <QLocale>
#include <QString>

namespace corvana {

// A count as the user's locale writes it, with its digit grouping ("18,390" in English,
// "18.390" in German). The C locale, which states no preference, groups as English does.
QString GroupedNumber(long long n, const QLocale& locale = QLocale());

// The count grouped and the noun in the number it takes: "1 link", "4,079 links".
QString Counted(long long n, const char* one, const char* many);

} // namespace corvana
