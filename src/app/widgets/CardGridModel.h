#pragma once
// What a VirtualCardGrid shows: the ids of its cards in display order. The
// model announces its changes; the grid follows them and never edits the list.

#include <QObject>
#include <vector>

namespace pendrel::app {

class CardGridModel : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // The ids of every card, in display order (row by row).
    virtual std::vector<qint64> ids() const = 0;

Q_SIGNALS:
    // The list was built again: every card that stays redraws.
    void reset();
    // Ids were inserted or removed.
    void idsChanged();
    // The item behind the id changed in place: its card redraws.
    void itemChanged(qint64 id);
    // Another item now stands behind the id: its card is made again.
    void itemReplaced(qint64 id);
};

} // namespace pendrel::app
