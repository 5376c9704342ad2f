#include "host/client/framework/UIHelperNG.h"

#include <QAbstractItemDelegate>
#include <QEvent>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QVector>

#include <algorithm>

namespace vantor {
namespace client {

namespace {

// The widest cell of the column as its delegate draws it (the first 500 rows).
int cellsWidth(QTableView* view, int column)
{
    auto model = view->model();
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.font = view->font();
    option.fontMetrics = view->fontMetrics();
    option.textElideMode = Qt::ElideNone;
    int widest = 0;
    const int rows = std::min(model->rowCount(QModelIndex()), 500);
    for (int row = 0; row < rows; ++row) {
        const QModelIndex index = model->index(row, column);
        if (auto delegate = view->itemDelegate(index))
            widest = std::max(widest, delegate->sizeHint(option, index).width());
    }
    return std::max(view->horizontalHeader()->minimumSectionSize(), widest + (view->showGrid() ? 1 : 0));
}

// What the column needs for its title and its cells.
int columnNeed(QTableView* view, int column)
{
    return std::max(cellsWidth(view, column), view->horizontalHeader()->sectionSizeHint(column));
}

// Sizes the columns of its view the first time the view is laid out with a width.
class ColumnWidthSharer : public QObject
{
public:
    explicit ColumnWidthSharer(QTableView* view) : QObject(view), view_(view) { view->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == view_ && (event->type() == QEvent::Resize || event->type() == QEvent::Show) && share())
            deleteLater();
        return false;
    }

private:
    bool share()
    {
        auto model = view_->model();
        const int width = view_->viewport()->width();
        if (!model || width <= 0 || !view_->isVisible())
            return false;
        const int columns = model->columnCount(QModelIndex());
        if (columns < 2)
            return true;
        auto header = view_->horizontalHeader();
        QVector<int> need(columns), cells(columns);
        int total = 0;
        for (int column = 0; column < columns; ++column) {
            cells[column] = cellsWidth(view_, column);
            need[column] = columnNeed(view_, column);
            total += need[column];
        }
        // The first column (a name, a URL) gets the room the others leave. When the
        // width is short the others keep their cells' width (their titles elided); when
        // even that leaves the first column less than half, they all share in proportion.
        QVector<int> size = need;
        if (total <= width) {
            size[0] += width - total;
        } else {
            int others = 0;
            for (int column = 1; column < columns; ++column)
                others += (size[column] = cells[column]);
            size[0] = width - others;
            if (size[0] < std::min(need[0], width / 2)) {
                int used = 0;
                for (int column = 1; column < columns; ++column)
                    used += (size[column] = std::max(header->minimumSectionSize(),
                                                     int(qint64(need[column]) * width / total)));
                size[0] = std::max(header->minimumSectionSize(), width - used);
            }
        }
        // The stretched last section keeps the size it has when stretching is turned on
        // as its least: set every size first.
        const bool stretch = header->stretchLastSection();
        header->setStretchLastSection(false);
        for (int column = 0; column < columns; ++column)
            header->resizeSection(column, size[column]);
        header->setStretchLastSection(stretch);
        return true;
    }

    QTableView* view_;
};

} // namespace

void UIHelperNG::shareWidthWhenShown(QTableView* view)
{
    new ColumnWidthSharer(view);
}

int UIHelperNG::contentsWidth(QTableView* view)
{
    if (!view->model())
        return 0;
    int width = 2 * view->frameWidth();
    for (int column = 0; column < view->model()->columnCount(QModelIndex()); ++column)
        width += columnNeed(view, column);
    // Room for the vertical scroll bar when the rows will not all fit.
    const int rowsHeight = view->model()->rowCount(QModelIndex()) * view->verticalHeader()->defaultSectionSize();
    if (rowsHeight > view->height() - view->horizontalHeader()->sizeHint().height())
        width += view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
    return width;
}

} // namespace client
} // namespace vantor
