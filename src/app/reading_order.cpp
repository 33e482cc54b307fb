// Delegates stacked in the order of their rows (see reading_order.h).
#include "reading_order.h"

#include <QQuickItem>
#include <QtQml/qqml.h>
#include <algorithm>

ReadingOrder::ReadingOrder(QObject* parent) : QObject(parent) {
    m_item = qobject_cast<QQuickItem*>(parent);
    if (!m_item)
        return;
    connect(m_item, &QQuickItem::parentChanged, this, &ReadingOrder::restack);
    // A view hides the delegates it pools and shows them again when it reuses them, perhaps for
    // the row they had, so that no index changes.
    connect(m_item, &QQuickItem::visibleChanged, this, &ReadingOrder::restack);
}

ReadingOrder* ReadingOrder::qmlAttachedProperties(QObject* object) {
    return new ReadingOrder(object);
}

void ReadingOrder::setIndex(int index) {
    if (index == m_index)
        return;
    m_index = index;
    emit indexChanged();
    restack();
}

void ReadingOrder::restack() {
    QQuickItem* parent = m_item ? m_item->parentItem() : nullptr;
    if (!parent)
        return;
    struct Entry {
        int index;
        QQuickItem* item;
    };
    QVarLengthArray<Entry, 64> rows;
    for (QQuickItem* sibling : parent->childItems())
        if (auto* order = qobject_cast<ReadingOrder*>(
                qmlAttachedPropertiesObject<ReadingOrder>(sibling, false)))
            rows.append({order->m_index, sibling});
    const auto byIndex = [](const Entry& a, const Entry& b) { return a.index < b.index; };
    if (std::is_sorted(rows.begin(), rows.end(), byIndex))
        return;
    // Equal indices (a pooled delegate keeps its last row) keep their order: stable.
    std::stable_sort(rows.begin(), rows.end(), byIndex);
    for (qsizetype i = 1; i < rows.size(); ++i)
        rows[i].item->stackAfter(rows[i - 1].item);
}
