#pragma once

#include <QDialog>
#include <QList>

class QCheckBox;

// Drafting settings: the object snap modes that OSMODE holds, one box per
// mode, and "Object snap on", which clears the bit that suspends them.
class OsnapDialog : public QDialog {
public:
    OsnapDialog(int osmode, QWidget* parent = nullptr);
    int osmode() const;

private:
    int m_osmode;
    QCheckBox* m_snapOn = nullptr;
    QList<std::pair<int, QCheckBox*>> m_modes;
};
