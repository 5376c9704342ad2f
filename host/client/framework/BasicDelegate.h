#pragma once

#include <QPersistentModelIndex>
#include <QStyledItemDelegate>

namespace vantor {
namespace client {
namespace core {

// The host's item delegate of entity tables. onEntered is called when the mouse
// enters a cell of the delegate's column; the delegate remembers that cell and
// paints it as hovered.
class BasicDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit BasicDelegate(QObject* parent = nullptr);
    ~BasicDelegate() override;

    virtual void onEntered(QModelIndex const& index);
    QModelIndex hoveredIndex() const { return hovered_; }

signals:
    void entered(QModelIndex const& index);

private:
    QPersistentModelIndex hovered_;
};

} // namespace core
} // namespace client
} // namespace vantor
