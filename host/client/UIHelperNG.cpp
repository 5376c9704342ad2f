/*
 * Splits a table view's viewport width evenly among its columns once. This happens the first time
 * the view is shown or resized while it is visible and has a model and a positive width. The
 * helper object is parented to the view, watches its events and deletes itself once sizing
 * succeeds.
 */
#include "host/client/UIHelperNG.h"

#include <QEvent>

namespace vantor {
namespace client {

namespace {

// Sizes the columns of its view the first time the view is laid out with a width.
class ColumnWidthSharer : public QObject
{
public:
    explicit ColumnWidthSharer(QTableView* view) : QObject(view), view_(view) { view->installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The filter never consumes the event. Deletion waits for share() to return true, so a
        // view without a model or width yet keeps retrying on later events.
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
        // Fewer than two columns leaves nothing to share, and the helper counts as done.
        if (columns < 2)
            return true;
        auto header = view_->horizontalHeader();
        // For example, a width of 600 over 4 columns gives 150 each, never less than the header's
        // minimum section size. The last column is not resized.
        const int share = std::max(header->minimumSectionSize(), width / columns);
        for (int column = 0; column < columns - 1; ++column)
            header->resizeSection(column, share);
        return true;
    }

    QTableView* view_;
};

} // namespace

void UIHelperNG::shareWidthWhenShown(QTableView* view)
{
    new ColumnWidthSharer(view);
}

} // namespace client
} // namespace vantor
