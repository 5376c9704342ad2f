/*
 * Makes a combo box editable and completes what is typed from the same model that fills its items,
 * matching anywhere in an item's text and ignoring case. setCompleterModel swaps the model for
 * both at once and clears the current item. Leaving the box puts back a valid item's text unless
 * new entries are allowed.
 */
#include "host/client/widgets/CompleterComboBox.h"

#include <QAbstractItemModel>
#include <QCompleter>
#include <QLineEdit>

namespace vantor {
namespace widgets {

CompleterComboBox::CompleterComboBox(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    // NoInsert keeps a typed text from being added as a new item when Return is pressed.
    setInsertPolicy(QComboBox::NoInsert);
    completer_ = new QCompleter(this);
    completer_->setCaseSensitivity(Qt::CaseInsensitive);
    completer_->setFilterMode(Qt::MatchContains);
    completer_->setCompletionMode(QCompleter::PopupCompletion);
    // Until setCompleterModel is called, the completer uses the combo box's own item model.
    completer_->setModel(QComboBox::model());
    setCompleter(completer_);
    // An item or a text set by the program shows from its start, as a long name would
    // otherwise show only its end; what the operator types is left as it is.
    const auto showStart = [this] {
        if (lineEdit() && !hasFocus())
            lineEdit()->setCursorPosition(0);
    };
    connect(this, QOverload<int>::of(&QComboBox::currentIndexChanged), this, showStart);
    connect(this, &QComboBox::editTextChanged, this, showStart);
}

CompleterComboBox::~CompleterComboBox() = default;

void CompleterComboBox::setCompleterModel(QAbstractItemModel* model, int role)
{
    role_ = role;
    // A null model changes only the role; the items and the completer keep their model.
    if (!model)
        return;
    setModel(model);
    setModelColumn(0);
    completer_->setModel(model);
    completer_->setCompletionColumn(0);
    // After a model change no item is current, so the box starts empty.
    setCurrentIndex(-1);
}

void CompleterComboBox::setAllowNewEnries(bool allow)
{
    allowNew_ = allow;
}

QString CompleterComboBox::editedText() const
{
    return lineEdit() ? lineEdit()->text() : currentText();
}

void CompleterComboBox::focusOutEvent(QFocusEvent* event)
{
    if (!allowNew_ && lineEdit()) {
        const QString typed = lineEdit()->text();
        // The match is exact and case-sensitive: with an item "Acme", typing "acme" finds nothing,
        // and the text goes back to the current item's text, or to empty when there is none.
        const int match = findText(typed, Qt::MatchFixedString | Qt::MatchCaseSensitive);
        if (match >= 0) {
            if (match != currentIndex())
                setCurrentIndex(match);
        } else if (!typed.isEmpty()) {
            lineEdit()->setText(currentIndex() >= 0 ? itemText(currentIndex()) : QString());
        }
    }
    QComboBox::focusOutEvent(event);
}

} // namespace widgets
} // namespace vantor
