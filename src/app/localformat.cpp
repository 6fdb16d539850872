#include "app/localformat.h"

#include <QDate>

namespace rankora {

char decimalSeparatorOf(const QLocale& locale) {
    return locale.decimalPoint() == QStringLiteral(",") ? ',' : '.';
}

TextConventions textConventionsOf(const QLocale& locale) {
    return {decimalSeparatorOf(locale), locale.dateFormat(QLocale::ShortFormat).toStdString()};
}

std::string todayText(const QLocale& locale) {
    return locale.toString(QDate::currentDate(), QLocale::ShortFormat).toStdString();
}

}  // namespace rankora
