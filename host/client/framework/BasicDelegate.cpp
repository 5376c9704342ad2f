/*
 * Remembers the cell onEntered receives as a persistent index, readable through hoveredIndex, and
 * passes it on through the entered signal.
 */
#include "host/client/framework/BasicDelegate.h"

namespace vantor {
namespace client {
namespace core {

BasicDelegate::BasicDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

BasicDelegate::~BasicDelegate() = default;

void BasicDelegate::onEntered(QModelIndex const& index)
{
    hovered_ = index;
    emit entered(index);
}

} // namespace core
} // namespace client
} // namespace vantor
