#pragma once

#include "host/client/framework/BasicDelegate.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QMap>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QTableView>
#include <QTimer>

#include <memory>

namespace vantor {
namespace client {

// Static helpers that give the host's tables their standard look and behaviour.
class UIHelperNG
{
public:
    // The standard table: no editing, whole-row extended selection, alternating rows,
    // left-aligned interactive headers with the last section stretched, sorting on
    // without a visible indicator, no grid, no word wrap. Every column gets a
    // delegate (the map's, or a new BasicDelegate owned by the view) and the view's
    // hovering is forwarded to the column's delegate. With openEditors, the map's
    // columns open a persistent editor on each row the model reports as accessed.
    template <typename Model>
    static void initializeTable(Model* model, QTableView* view, QMap<int, core::BasicDelegate*> const& delegates,
                                bool openEditors)
    {
        view->verticalHeader()->hide();
        view->setEditTriggers(QAbstractItemView::NoEditTriggers);
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->setSelectionMode(QAbstractItemView::ExtendedSelection);
        view->setAlternatingRowColors(true);
        auto header = view->horizontalHeader();
        header->setDefaultAlignment(Qt::AlignLeft);
        header->setMinimumSectionSize(80);
        header->setSectionResizeMode(QHeaderView::Interactive);
        header->setStretchLastSection(true);
        header->setCascadingSectionResizes(true);
        view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        view->setSortingEnabled(true);
        view->setWordWrap(false);
        view->setTextElideMode(Qt::ElideRight);
        view->setShowGrid(false);
        view->setModel(model);

        const int columns = model->columnCount(QModelIndex());
        for (int column = 0; column < columns; ++column)
            if (!delegates.contains(column))
                view->setItemDelegateForColumn(column, new core::BasicDelegate(view));
        for (auto it = delegates.cbegin(); it != delegates.cend(); ++it) {
            view->setItemDelegateForColumn(it.key(), it.value());
            if (openEditors)
                openEditorOnColumnWhenAccessed(model, view, it.key());
        }
        for (int column = 0; column < columns; ++column) {
            auto delegate = static_cast<core::BasicDelegate*>(view->itemDelegateForColumn(column));
            QObject::connect(view, &QAbstractItemView::entered, delegate, [delegate, column](QModelIndex const& index) {
                if (index.column() == column)
                    delegate->onEntered(index);
            });
        }
        header->setSortIndicatorShown(false);
        header->setTextElideMode(Qt::ElideRight); // a narrow column's title ends in "…"
        shareWidthWhenShown(view);
    }

    // Once, when the view first has a width: every column gets what its title and
    // cells need and the first one (a name, a URL) the rest; when the width is short
    // they share it in proportion to their needs (the user may resize).
    static void shareWidthWhenShown(QTableView* view);

    // The width the view needs to show its columns' titles and cells whole.
    static int contentsWidth(QTableView* view);

    // Opens a persistent editor in the column of each row the model reports as
    // accessed, once control is back in the event loop, unless the view, the model or
    // the row is gone by then.
    template <typename Model>
    static void openEditorOnColumnWhenAccessed(Model* model, QAbstractItemView* view, int column)
    {
        QObject::connect(model, &Model::rowAccessed, view, [model, column, view](QModelIndex const& parent, int row) {
            QPersistentModelIndex index(model->index(row, column, parent));
            auto aliveFlag = std::make_shared<bool>(true);
            QObject::connect(view, &QObject::destroyed, view, [aliveFlag] { *aliveFlag = false; }, Qt::DirectConnection);
            QObject::connect(model, &QObject::destroyed, model, [aliveFlag] { *aliveFlag = false; }, Qt::DirectConnection);
            QTimer::singleShot(0, [aliveFlag, index, view] {
                if (*aliveFlag && index.isValid())
                    view->openPersistentEditor(index);
            });
        });
    }
};

} // namespace client
} // namespace vantor
