#pragma once

#include <QComboBox>

class QAbstractItemModel;
class QCompleter;

namespace vantor {
namespace widgets {

// An editable combo box whose typed text is completed from its items (matching
// anywhere in the text, case-insensitively). Its items and the completer come from one
// model (setCompleterModel). Unless new entries are allowed, leaving the box with a
// text no item has puts the current item's text back (no current item: empty). An item
// or a text set while the box has no focus shows from its start.
class CompleterComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit CompleterComboBox(QWidget* parent = nullptr);
    ~CompleterComboBox() override;

    // Shows the model's rows (column 0) and completes from them; role is the data role
    // the items' keys are read from (itemData(i, role)).
    void setCompleterModel(QAbstractItemModel* model, int role = Qt::UserRole + 1);
    int completerRole() const { return role_; }

    // Whether a text that names no item may stay in the box (a new company name).
    void setAllowNewEnries(bool allow);
    bool allowsNewEntries() const { return allowNew_; }

    // The text in the edit field as typed (may name no item).
    QString editedText() const;

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    QCompleter* completer_ = nullptr;
    int role_ = Qt::UserRole + 1;
    bool allowNew_ = false;
};

} // namespace widgets
} // namespace vantor
