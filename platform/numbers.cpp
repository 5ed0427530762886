/*
 * Turns counts into display text; both sentence helpers take their digits from GroupedNumber, in
 * the default locale.
 */
#include "platform/numbers.h"

namespace corvana {

QString GroupedNumber(long long n, const QLocale& locale)
{
    QLocale shown =
        locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : locale;
    shown.setNumberOptions(shown.numberOptions() & ~QLocale::OmitGroupSeparator);
    return shown.toString(n);
}

QString Counted(long long n, const char* one, const char* many)
{
    // One arg call fills both markers, so a "%1" inside the noun would stay as it is.
    return QStringLiteral("%1 %2").arg(GroupedNumber(n), QLatin1String(n == 1 ? one : many));
}

QString CountedSentence(long long n, const QString& one, const QString& many)
{
    return n == 1 ? one : many.arg(GroupedNumber(n));
}

} // namespace corvana
