#pragma once

#include <QLocale>
#include <QString>

namespace corvana {

// A count as the user's locale writes it, with its digit grouping ("18,390" in English,
// "18.390" in German). The C locale, which states no preference, groups as English does.
QString GroupedNumber(long long n, const QLocale& locale = QLocale());

} // namespace corvana
