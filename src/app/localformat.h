#pragma once

#include <QLocale>
#include <string>

#include "link/commands.h"

// The window's one place of the user's notations: the decimal separator the
// analysis takes, the dates of a read, and today's date in a report.
namespace rankora {

// The decimal separator of a locale as the analysis takes it: ',' or '.'.
char decimalSeparatorOf(const QLocale& locale);

// How a read shows the cells it takes as text: the locale's separator and
// its short date format.
TextConventions textConventionsOf(const QLocale& locale);

// Today's date in the locale's short format, as a report states it.
std::string todayText(const QLocale& locale);

}  // namespace rankora
