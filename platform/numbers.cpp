#include "platform/numbers.h"

namespace corvana {

QString GroupedNumber(long long n, const QLocale& locale)
{
    QLocale shown =
        locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : locale;
    shown.setNumberOptions(shown.numberOptions() & ~QLocale::OmitGroupSeparator);
    return shown.toString(n);
}

} // namespace corvana
