/*
 * Builds a titled list over a checkable entity model: a label styled as a dialog header and a list
 * view showing the model's column 0. The view neither edits nor selects items.
 */
#include "host/client/framework/EntitySelector.h"

#include "host/client/framework/CheckableEntityModel.h"
#include "host/client/framework/StyleHelper.h"

#include <QBoxLayout>
#include <QLabel>
#include <QListView>

namespace vantor {
namespace client {
namespace core {

EntitySelector::EntitySelector(CheckableEntityModel* model, QString const& title, int layout, QWidget* parent)
    : QWidget(parent), model_(model), title_(new QLabel(title, this)), view_(new QListView(this))
{
    // A value of 1 stacks the title above the list; any other value puts the title to the left of
    // the list.
    QBoxLayout* box = layout == 1 ? static_cast<QBoxLayout*>(new QVBoxLayout(this))
                                  : static_cast<QBoxLayout*>(new QHBoxLayout(this));
    box->setContentsMargins(0, 0, 0, 0);
    uihelper::setStyleProperty(title_, "dialog-header", QStringLiteral("h3"), true);
    view_->setModel(model);
    view_->setModelColumn(0);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setSelectionMode(QAbstractItemView::NoSelection);
    box->addWidget(title_);
    // Stretch factor 1 gives the list all spare space, while the title keeps its size hint.
    box->addWidget(view_, 1);
}

EntitySelector::~EntitySelector() = default;

} // namespace core
} // namespace client
} // namespace vantor
