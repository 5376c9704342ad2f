// The completer combo box under the offscreen platform: items and completion from one
// model, the typed text, and what leaving the box does to a text that names no item.
#include "host/client/widgets/CompleterComboBox.h"

#include <QApplication>
#include <QCompleter>
#include <QFocusEvent>
#include <QLineEdit>
#include <QStandardItemModel>

#include <gtest/gtest.h>

using vantor::widgets::CompleterComboBox;

namespace {

QStandardItemModel* companies(QObject* parent)
{
    auto* model = new QStandardItemModel(parent);
    int id = 10;
    for (auto name : {"Northwind Logistics", "Blue Harbor Ltd", "Acme Services"}) {
        auto* item = new QStandardItem(name);
        item->setData(id++, Qt::UserRole + 1);
        model->appendRow(item);
    }
    return model;
}

void leave(CompleterComboBox& box)
{
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(&box, &out);
}

} // namespace

TEST(CompleterComboBoxTest, ItemsAndCompletionComeFromTheModel)
{
    CompleterComboBox box;
    box.setCompleterModel(companies(&box), Qt::UserRole + 1);
    EXPECT_TRUE(box.isEditable());
    EXPECT_EQ(box.count(), 3);
    EXPECT_EQ(box.currentIndex(), -1);
    EXPECT_EQ(box.completerRole(), Qt::UserRole + 1);
    EXPECT_EQ(box.completer()->model(), box.model());
    box.setCurrentIndex(1);
    EXPECT_EQ(box.editedText(), "Blue Harbor Ltd");
    EXPECT_EQ(box.itemData(1, box.completerRole()).toInt(), 11);

    box.completer()->setCompletionPrefix("harbor");
    EXPECT_EQ(box.completer()->completionCount(), 1); // anywhere in the text, any case
    EXPECT_EQ(box.completer()->currentCompletion(), "Blue Harbor Ltd");
}

TEST(CompleterComboBoxTest, UnknownTextStaysOnlyWhenNewEntriesAreAllowed)
{
    for (bool allow : {false, true}) {
        CompleterComboBox box;
        box.setCompleterModel(companies(&box));
        box.setAllowNewEnries(allow);
        box.setCurrentIndex(2);
        box.lineEdit()->setText("Brand New Kft");
        EXPECT_EQ(box.editedText(), "Brand New Kft");
        leave(box);
        EXPECT_EQ(box.editedText(), allow ? "Brand New Kft" : "Acme Services") << allow;

        // A text that names an item selects it.
        box.lineEdit()->setText("Northwind Logistics");
        leave(box);
        EXPECT_EQ(box.currentIndex(), 0) << allow;
    }
}
