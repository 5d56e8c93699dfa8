/*
 * Turns an OSMODE bit field into check boxes and back. The constructor ticks the boxes from the
 * given value and keeps each mode's bit beside its box, and osmode() lays their current state over
 * that value. Nothing is applied here, and osmode() reads the boxes the same way after Cancel as
 * after OK, so the caller has to look at the dialog's result first.
 */
#include "osnapdialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// Inverted sense: the bit set means snapping is off, so 16385 opens with "Object snap on" clear
// but Endpoint still ticked.
constexpr int kSuspended = 16384;
} // namespace

OsnapDialog::OsnapDialog(int osmode, QWidget* parent) : QDialog(parent), m_osmode(osmode) {
    setWindowTitle(u"Drafting Settings"_s);
    auto* layout = new QVBoxLayout(this);
    m_snapOn = new QCheckBox(u"Object snap on"_s);
    m_snapOn->setChecked(!(osmode & kSuspended));
    layout->addWidget(m_snapOn);

    const QList<std::pair<int, QString>> modes = {
        {1, u"Endpoint"_s},
        {2, u"Midpoint"_s},
        {4, u"Center"_s},
        {8, u"Node"_s},
        {16, u"Quadrant"_s},
        {32, u"Intersection"_s},
        {64, u"Insertion"_s},
        {128, u"Perpendicular"_s},
        {256, u"Tangent"_s},
        {512, u"Nearest"_s},
        {2048, u"Apparent intersection"_s},
        {4096, u"Extension"_s},
        {8192, u"Parallel"_s},
    };
    auto* grid = new QGridLayout;
    for (int i = 0; i < modes.size(); ++i) {
        auto* box = new QCheckBox(modes[i].second);
        box->setChecked(osmode & modes[i].first);
        grid->addWidget(box, i / 2, i % 2);
        m_modes.append({modes[i].first, box});
    }
    layout->addLayout(grid);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

int OsnapDialog::osmode() const {
    // Starting from the original value keeps bits that have no box, such as 1024.
    int value = m_osmode;
    for (const auto& [bit, box] : m_modes)
        value = box->isChecked() ? (value | bit) : (value & ~bit);
    value = m_snapOn->isChecked() ? (value & ~kSuspended) : (value | kSuspended);
    return value;
}
