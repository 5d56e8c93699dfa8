#pragma once

#include <QString>
#include <QTest>

// The strings with line breaks a user pastes (a spreadsheet cell ends in CR
// LF) and what a one-line store keeps of them, as QtTest rows of two
// QString columns named by the caller. Every store that takes a user's
// string (the grid, the DXF writer) checks itself against the same rows;
// the tab row is the pair that a store blanking everything would fail.
inline void addLineBreakRows(const char* given, const char* kept) {
    QTest::addColumn<QString>(given);
    QTest::addColumn<QString>(kept);
    QTest::newRow("a spreadsheet cell pasted ends in CR LF")
        << QStringLiteral("WC\r\n") << QStringLiteral("WC  ");
    QTest::newRow("a line feed inside") << QStringLiteral("天井\n高") << QStringLiteral("天井 高");
    QTest::newRow("the other breaks and NUL")
        << QStringLiteral("A\u0085B\u2028C\u2029D") + QChar(0) + QStringLiteral("E\vF\fG")
        << QStringLiteral("A B C D E F G");
    QTest::newRow("a tab stays") << QStringLiteral("A\tB") << QStringLiteral("A\tB");
}
