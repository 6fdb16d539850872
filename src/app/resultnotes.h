#pragma once

#include <QString>

class QLabel;

namespace rankora {

// The note above a page of results that are out of date (the ranked, output
// and details pages): one line on an amber ground, hidden until needed, at
// first with the table's line.
QLabel* outOfDateNote(const QString& name);

// The note's line: what changed since the results were calculated, the
// table, alpha or both ("Alpha has changed since this calculation: press
// calculate."); the table's line when neither did.
QString outOfDateLine(bool tableChanged, bool alphaChanged);

}  // namespace rankora
