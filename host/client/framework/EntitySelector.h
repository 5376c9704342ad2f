#pragma once

#include <QWidget>

class QLabel;
class QListView;

namespace vantor {
namespace client {
namespace core {

class CheckableEntityModel;

// A titled check-box list over a checkable entity model.
class EntitySelector : public QWidget
{
    Q_OBJECT

public:
    // layout 1: the title above the list.
    EntitySelector(CheckableEntityModel* model, QString const& title, int layout, QWidget* parent = nullptr);
    ~EntitySelector() override;

    CheckableEntityModel* model() const { return model_; }
    QListView* view() const { return view_; }
    QLabel* titleLabel() const { return title_; }

private:
    CheckableEntityModel* model_;
    QLabel* title_;
    QListView* view_;
};

} // namespace core
} // namespace client
} // namespace vantor
