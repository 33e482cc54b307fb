// The attached `ReadingOrder.index` of a view's delegates: keeps them among their siblings in the
// order of their rows, which is the order in which a screen reader and Tab visit them.
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QQuickItem;

// A list view adds a delegate it makes to the end of its content's children and leaves a reused
// one where it stood, while the toolkit's accessibility lists an item's children in that child
// order: after a search is cleared, or a row is put back, the rows would be read in another order
// than the screen shows. Each delegate says its row; whenever a row, a parent or a delegate's
// visibility changes, the delegates are re-stacked by row (a scan of the few delegates a view
// keeps, its visible rows and its small pool, however long the model is).
class ReadingOrder : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Only attached: ReadingOrder.index")
    QML_ATTACHED(ReadingOrder)
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY indexChanged)
public:
    explicit ReadingOrder(QObject* parent);

    static ReadingOrder* qmlAttachedProperties(QObject* object);

    int index() const { return m_index; }
    void setIndex(int index);

signals:
    void indexChanged();

private:
    void restack();

    QQuickItem* m_item = nullptr;
    int m_index = -1;
};
