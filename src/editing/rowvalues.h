#pragma once

#include "editing/resulttable.h"
#include "ocrformat/pixelcorners.h"

#include <QString>
#include <QStringView>
#include <optional>

// One number cell as it reads: blank, not a number, or a number. What a
// blank or unreadable cell means is each command's own rule, so it gets
// both facts rather than a default.
class CellNumber {
public:
    explicit CellNumber(QStringView cell);

    // Nothing in it but blanks.
    bool isBlank() const { return m_blank; }
    // Nothing when the cell is blank or not a decimal number.
    const std::optional<double>& value() const { return m_value; }
    double valueOr(double fallback) const { return m_value.value_or(fallback); }

private:
    bool m_blank;
    std::optional<double> m_value;
};

// A data row's values as its cells spell them now. The cells stay the truth
// (the user edits them, the files hold them byte for byte); this is how a
// command reads them.
struct RowValues {
    QString text;
    CellNumber height; // drawing units
    CellNumber angle;  // degrees
    CellNumber x;      // base point, drawing units
    CellNumber y;
    // Nothing when the hidden cell does not hold eight fields.
    std::optional<PixelCorners> pixelCorners;
};
RowValues rowValues(const ResultTable& grid, int row);

// The pixel corners of a grid cell: exactly eight fields split at "," only,
// each a whole number (blanks around it allowed) or -1 when it is not one.
// Nothing when the cell does not hold eight fields.
std::optional<PixelCorners> readPixelCorners(const QString& cell);
