#pragma once

#include <QLocale>
#include <QString>

namespace corvana {

// A count as the user's locale writes it, with its digit grouping ("18,390" in English,
// "18.390" in German). The C locale, which states no preference, groups as English does.
QString GroupedNumber(long long n, const QLocale& locale = QLocale());

// The count grouped and the noun in the number it takes: "1 link", "4,079 links".
QString Counted(long long n, const char* one, const char* many);

// Whole sentences where more than the noun changes with the count: one as it stands for 1,
// otherwise many with its lowest place marker given the grouped count.
QString CountedSentence(long long n, const QString& one, const QString& many);

} // namespace corvana
