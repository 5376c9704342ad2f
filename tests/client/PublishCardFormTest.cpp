// The card-publishing form as uic builds it: names, classes and placement of its
// members, their settings, the tab order and the texts in English and Hungarian.
#include "plugin/PluginInfo.h"
#include "ui_SelvaranPublishCardDialog.h"

#include <QCoreApplication>
#include <QDialog>
#include <QGridLayout>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

using Form = vantor::client::Ui::SelvaranPublishCardDialog;
// The form's translation context, with the namespace, in which the translation file is expected to
// hold a message the form never shows; the dialog's own message at the end of the file is looked
// up under the bare class name instead.
const char* const kContext = "vantor::client::SelvaranPublishCardDialog";

// Where a widget or layout sits: its index in a box layout or its grid cell and span.
struct GridCell {
    // Row and column are -1 when the item is not in the grid, and the spans are then 0, so a
    // missing item fails every field comparison in a test.
    int row, column, rowSpan, columnSpan;
};

// Walks the grid's items in insertion order and matches each against the item either as a widget
// or as a nested layout, since both derive from QObject; the first match's position comes from
// getItemPosition, and nothing found yields the sentinel cell.
GridCell cellOf(QGridLayout* grid, QObject* item)
{
    for (int i = 0; i < grid->count(); ++i) {
        auto entry = grid->itemAt(i);
        if (entry->widget() == item || entry->layout() == item) {
            GridCell cell{};
            grid->getItemPosition(i, &cell.row, &cell.column, &cell.rowSpan, &cell.columnSpan);
            return cell;
        }
    }
    // Returning a sentinel instead of failing here lets the caller report which object was missing
    // by name.
    return GridCell{-1, -1, 0, 0};
}

// Each test gets a fresh dialog and a fresh form; setupUi creates the widgets as children of the
// dialog, so the dialog owns them and the form only holds pointers into that tree.
class PublishCardForm : public ::testing::Test
{
protected:
    void SetUp() override { form.setupUi(&dialog); }

    QDialog dialog;
    Form form;
};

TEST_F(PublishCardForm, DialogNameSizeAndTopLevelLayout)
{
    // Every "::" in the form's class name appears as "__" in the object name.
    EXPECT_EQ(dialog.objectName(), QStringLiteral("vantor__client__SelvaranPublishCardDialog"));
    EXPECT_EQ(dialog.size(), QSize(903, 801));
    EXPECT_EQ(dialog.layout(), form.verticalLayout);
    EXPECT_EQ(form.verticalLayout->itemAt(0)->widget(), form.mainScrollArea);
    EXPECT_EQ(form.verticalLayout->itemAt(1)->layout(), form.uploadImmediatelyLayout);
    EXPECT_EQ(form.verticalLayout->itemAt(2)->layout(), form.bottomLayout);
    // Stretch 1 on the scroll area alone gives it all extra height, while the upload row and the
    // bottom row keep their natural height.
    EXPECT_EQ(form.verticalLayout->stretch(0), 1);
    EXPECT_EQ(form.mainScrollArea->widget(), form.scrollAreaWidgetContents);
    // A resizable scroll area resizes its contents widget to the viewport, so the contents widget
    // fills the width instead of keeping a fixed size.
    EXPECT_TRUE(form.mainScrollArea->widgetResizable());

    // The scroll area's contents, in order, with the two stretched items.
    QList<QObject*> contents{form.selectionLayout,   form.personalDataHeader,  form.personalLayout,
                             form.horizontalLayout_4, form.assignedCardsHeader, form.currentCardsWrapper,
                             form.cardSelectorWrapper};
    // Checks positions 0 to 6; an item matches either as a widget or as a layout, and the index is
    // printed on failure.
    for (int i = 0; i < contents.size(); ++i) {
        auto item = form.verticalLayout_3->itemAt(i);
        EXPECT_TRUE(item->widget() == contents[i] || item->layout() == contents[i]) << i;
    }
    // Position 7, after the seven listed items, must be a spacer; together with the card list at
    // position 5 it shares the spare height, one to one.
    EXPECT_TRUE(form.verticalLayout_3->itemAt(7)->spacerItem());
    EXPECT_EQ(form.verticalLayout_3->stretch(5), 1);
    EXPECT_EQ(form.verticalLayout_3->stretch(7), 1);
    EXPECT_EQ(form.bottomLayout->itemAt(0)->widget(), form.validationLabel);
    EXPECT_EQ(form.bottomLayout->itemAt(1)->widget(), form.buttonBox);
    EXPECT_EQ(form.buttonBox->standardButtons(), QDialogButtonBox::Cancel | QDialogButtonBox::Save);
}

TEST_F(PublishCardForm, PersonalDataGrid)
{
    struct Expected {
        QObject* item;
        GridCell cell;
    };
    // Each cell is {row, column, rowSpan, columnSpan}; for example the PIN wrapper starts at row
    // 5, column 1 and covers rows 5 and 6, and the frame at row 8 covers columns 1 and 2.
    const QList<Expected> cells{
        {form.firstNameHeader, {0, 0, 1, 1}},        {form.lastNameHeader, {0, 1, 1, 1}},
        {form.displayNameHeader, {0, 2, 1, 1}},      {form.firstNameEdit, {1, 0, 1, 1}},
        {form.lastNameEdit, {1, 1, 1, 1}},           {form.displayNameEdit, {1, 2, 1, 1}},
        {form.companyDepartmentLayout, {2, 0, 2, 1}}, {form.companyDepartmentLayout_2, {2, 1, 2, 1}},
        {form.emailAccessGroupLayout, {2, 2, 2, 1}}, {form.pinWrapper, {5, 1, 2, 1}},
        {form.idCardUSerIDLayout, {6, 0, 1, 1}},     {form.verticalLayout_11, {6, 2, 1, 1}},
        {form.licensePlateWrapper, {7, 0, 1, 1}},    {form.IdTypeWrapper, {7, 1, 1, 1}},
        {form.verticalLayout_10, {7, 2, 1, 1}},      {form.reasonOfEntry, {8, 0, 1, 1}},
        {form.frame, {8, 1, 1, 2}},
    };
    // An item that is not in the grid gets row -1, so all four checks fail and print its object
    // name.
    for (auto const& expected : cells) {
        const auto cell = cellOf(form.gridLayout, expected.item);
        EXPECT_EQ(cell.row, expected.cell.row) << expected.item->objectName().toStdString();
        EXPECT_EQ(cell.column, expected.cell.column) << expected.item->objectName().toStdString();
        EXPECT_EQ(cell.rowSpan, expected.cell.rowSpan) << expected.item->objectName().toStdString();
        EXPECT_EQ(cell.columnSpan, expected.cell.columnSpan) << expected.item->objectName().toStdString();
    }
    // Equal stretch on the three columns splits the grid's spare width evenly between them.
    for (int column : {0, 1, 2})
        EXPECT_EQ(form.gridLayout->columnStretch(column), 1);
    EXPECT_EQ(form.personalLayout->columnStretch(0), 1);
    // With stretches 1 and 3, spare width is shared one to three: 400 spare pixels give about 100
    // to the first column and 300 to the second.
    EXPECT_EQ(form.personalLayout->columnStretch(1), 3);
    EXPECT_EQ(cellOf(form.personalLayout, form.personalDataWrapper).rowSpan, 4);
    EXPECT_EQ(cellOf(form.personalLayout, form.remainingEntryWrapper).columnSpan, 2);

    // The plug-in's own fields and their frames.
    EXPECT_EQ(form.idTypeLabel->parentWidget(), form.IdTypeWrapper);
    // Checking the parent widget shows that the label and the combo box are placed inside the
    // wrapper frame rather than directly in the grid.
    EXPECT_EQ(form.idTypeComboBox->parentWidget(), form.IdTypeWrapper);
    EXPECT_EQ(form.reasonofEntryLabel->parentWidget(), form.reasonOfEntry);
    EXPECT_EQ(form.reasonOfEntryComboBox->parentWidget(), form.reasonOfEntry);
    // The ID card field sits in row 1, column 0 of its own small grid.
    EXPECT_EQ(cellOf(form.idCardUSerIDLayout, form.idCardEdit).row, 1);
    EXPECT_EQ(cellOf(form.idCardUSerIDLayout, form.idCardEdit).column, 0);
    // The meta-object's class name is that of the most derived class, so these checks show that
    // the custom classes were created and not their Qt base classes.
    EXPECT_STREQ(form.userSelector->metaObject()->className(), "vantor::widgets::CompleterComboBox");
    EXPECT_STREQ(form.companyEdit->metaObject()->className(), "vantor::widgets::CompleterComboBox");
    EXPECT_STREQ(form.escortSelector->metaObject()->className(), "vantor::widgets::CompleterComboBox");
    EXPECT_STREQ(form.imageLabel->metaObject()->className(), "vantor::client::ImageLabel");
}

TEST_F(PublishCardForm, SettingsOfTheMembers)
{
    // The PIN field accepts at most 8 characters.
    EXPECT_EQ(form.pinEdit->maxLength(), 8);
    // Only the upload box starts checked; each of the four other boxes starts unchecked.
    EXPECT_TRUE(form.uploadImmediatelyCheckBox->isChecked());
    for (auto box : {form.sendEmailCheckBox, form.handicappedCheckBox, form.qrCodeCheckBox, form.activateUserCheckBox})
        EXPECT_FALSE(box->isChecked()) << box->objectName().toStdString();
    // Minimum first, then a maximum below it: both are kept as set.
    EXPECT_EQ(form.cardSelectorWrapper->minimumHeight(), 140);
    EXPECT_EQ(form.cardSelectorWrapper->maximumHeight(), 130);
    // Equal minimum and maximum fix the image container at 101 by 101 pixels.
    EXPECT_EQ(form.imageContainer->minimumSize(), QSize(101, 101));
    EXPECT_EQ(form.imageContainer->maximumSize(), QSize(101, 101));
    EXPECT_EQ(form.resetEntryCountButton->minimumSize(), QSize(75, 0));
    EXPECT_EQ(form.resetEntryCountButton->maximumSize(), QSize(500, 25));
    EXPECT_TRUE(form.resetEntryCountButton->autoDefault());
    // Masking keeps only the left and vertical-centre bits, so any further alignment flags on the
    // label do not fail the check.
    EXPECT_EQ(form.noCardsLabel->alignment() & (Qt::AlignLeft | Qt::AlignVCenter), Qt::AlignLeft | Qt::AlignVCenter);
    EXPECT_EQ(form.imageLabel->alignment(), Qt::AlignCenter);
    // QMargins takes left, top, right, bottom: no side margins and 6 pixels above and below.
    EXPECT_EQ(form.gridLayout_3->contentsMargins(), QMargins(0, 6, 0, 6));

    // The frames the dialog fills at run time are empty, and the card list sits above
    // a spacer and the no-cards label.
    for (QLayout* layout : {static_cast<QLayout*>(form.currentCardsLayout), form.selectorInfoWrapper->layout(),
                            form.sendEmailInfoWrapper->layout(), form.qrCodeInfoWrapper->layout(),
                            form.uploadInfoWrapper->layout(), form.cardSelectorWrapper->layout()})
        EXPECT_EQ(layout->count(), 0) << layout->objectName().toStdString();
    // Order in the card list's wrapper: the card layout first, then the spacer, then the no-cards
    // label last.
    EXPECT_EQ(form.verticalLayout_2->itemAt(0)->layout(), form.currentCardsLayout);
    EXPECT_TRUE(form.verticalLayout_2->itemAt(1)->spacerItem());
    EXPECT_EQ(form.verticalLayout_2->itemAt(2)->widget(), form.noCardsLabel);
}

TEST_F(PublishCardForm, TabOrder)
{
    // Nineteen widgets give eighteen consecutive pairs, each of which must be neighbours in the
    // focus chain.
    const QList<QWidget*> chain{form.userSelector,    form.firstNameEdit,  form.lastNameEdit,
                                form.displayNameEdit, form.companyEdit,    form.departmentEdit,
                                form.phoneEdit,       form.jobTitleEdit,   form.emailEdit,
                                form.accessGroupEdit, form.idCardEdit,     form.userIdEdit,
                                form.pinEdit,         form.typeComboBox,   form.licensePlateEdit,
                                form.addressEdit,     form.uploadImmediatelyCheckBox, form.mainScrollArea,
                                form.resetEntryCountButton};
    // Stopping at i + 1 < size keeps chain[i + 1] in range; the last widget has no successor to
    // check.
    for (int i = 0; i + 1 < chain.size(); ++i) {
        // Qt moves a widget's descendants with it: placing the scroll area after the
        // upload box (step 17) carries along the block that followed the PIN field, so
        // the PIN field's successor is the first widget left behind in the scroll area.
        if (chain[i] == form.pinEdit)
            continue;
        // The next widget in the focus chain that is not a part of this one.
        QWidget* next = chain[i]->nextInFocusChain();
        // Steps past the current widget's own descendants, such as inner editors of a compound
        // widget; it stops early at the expected successor, or at null if the chain ends.
        while (next && next != chain[i + 1] && chain[i]->isAncestorOf(next))
            next = next->nextInFocusChain();
        // On failure prints both names and the class of the widget actually found, or an empty
        // string when the chain ended.
        EXPECT_EQ(next, chain[i + 1]) << chain[i]->objectName().toStdString() << " -> "
                                      << (next ? next->objectName().toStdString() + " " + next->metaObject()->className() : "");
    }
}

// Opposite case to the first test: a dialog that already has an object name before setupUi must
// keep it, not take the one built from the class name.
TEST_F(PublishCardForm, DialogWithANameKeepsIt)
{
    QDialog named;
    named.setObjectName(QStringLiteral("cardDialog"));
    Form other;
    other.setupUi(&named);
    EXPECT_EQ(named.objectName(), QStringLiteral("cardDialog"));
}

// Every text of the form with its Hungarian translation.
TEST_F(PublishCardForm, TextsInEnglishAndHungarian)
{
    // Each getter reads the live text when called, so the same list can be checked again after
    // retranslation.
    struct Text {
        std::function<QString()> shown;
        const char* english;
        const char* hungarian;
    };
    // Short aliases for the lambdas, which capture by reference; they stay valid because the list
    // lives only in this test body.
    auto& f = form;
    auto& d = dialog;
    const QList<Text> texts{
        {[&] { return d.windowTitle(); }, "Dialog", "Dialógus"},
        {[&] { return f.mainHeader->text(); }, "Publish card", "Kártya kiadása"},
        {[&] { return f.visitorselectionHeader->text(); }, "Visitor selection", "Vendég választása"},
        {[&] { return f.personalDataHeader->text(); }, "Personal data", "Személyes adatok"},
        {[&] { return f.imageLabel->text(); }, "Add photo", "Fénykép hozzáadása"},
        {[&] { return f.remainingEntryLabel->text(); }, "Remaining entries:", "Fennmaradó alkalmak:"},
        {[&] { return f.resetEntryCountButton->toolTip(); }, "Reset", "Visszaállítás"},
        {[&] { return f.resetEntryCountButton->text(); }, "Reset", "Visszaállítás"},
        {[&] { return f.typeHeader->text(); }, "Type", "Típus"},
        {[&] { return f.emailHeader->text(); }, "E-mail", "E-mail"},
        {[&] { return f.accessGroupHeader->text(); }, "Access group", "Jogosítási csoport"},
        {[&] { return f.licensePlateHeader->text(); }, "License plate", "Rendszám"},
        {[&] { return f.firstNameHeader->text(); }, "First name", "Keresztnév"},
        {[&] { return f.companyHeader->text(); }, "Company", "Vállalat"},
        {[&] { return f.departmentHeader->text(); }, "Department", "Részleg"},
        {[&] { return f.pinHeader->text(); }, "PIN", "PIN kód"},
        {[&] { return f.idTypeLabel->text(); }, "Id Card Type", "Azonosítókártya típus"},
        {[&] { return f.displayNameHeader->text(); }, "Displayed name", "Megjelenített név"},
        {[&] { return f.idCardHeader->text(); }, "Id Card number", "Szem. ig. szám"},
        {[&] { return f.userIdHeader->text(); }, "User ID", "Azonosító"},
        {[&] { return f.phoneHeader->text(); }, "Phone", "Telefonszám"},
        {[&] { return f.JobTitleHeader->text(); }, "Job title", "Beosztás"},
        {[&] { return f.sendEmailCheckBox->text(); }, "Send welcome email", "Küldjünk üdvözlő emailt"},
        {[&] { return f.handicappedCheckBox->text(); }, "User is handicapped", "Mozgássérült"},
        {[&] { return f.lastNameHeader->text(); }, "Last name", "Vezetéknév"},
        {[&] { return f.qrCodeCheckBox->text(); }, "Generate QR code", "QR kód generálása"},
        {[&] { return f.activateUserCheckBox->text(); }, "Activate user", "Felhasználó aktiválása"},
        {[&] { return f.reasonofEntryLabel->text(); }, "Reason of entry", "Belépés oka"},
        {[&] { return f.addressHeader->text(); }, "Address", "Lakcím"},
        {[&] { return f.escortLabel->text(); }, "Escorting user", "Kísérő személy"},
        {[&] { return f.assignedCardsHeader->text(); }, "Assigned cards", "Hozzárendelt kártyák"},
        {[&] { return f.noCardsLabel->text(); }, "No current cards", "Jelenleg nincs kártyája"},
        {[&] { return f.uploadImmediatelyCheckBox->text(); }, "Upload immediately", "Azonnali feltöltés"},
        {[&] { return f.validationLabel->text(); }, "Validation", "Validáció"},
    };
    // The expected texts are UTF-8 byte strings, so they are turned into QString before comparing.
    for (auto const& text : texts)
        EXPECT_EQ(text.shown(), QString::fromUtf8(text.english));
    // These two labels have no text, before retranslation and after it.
    EXPECT_TRUE(form.remainingEntryCount->text().isEmpty());
    EXPECT_TRUE(form.handicappedIconLabel->text().isEmpty());

    // ASSERT ends the test at once, so no translation check runs when the plug-in's name is empty.
    ASSERT_FALSE(vantor::plugins::PluginInfo::name().isEmpty()); // keeps the plug-in and its resources linked
    QTranslator translator;
    // Loading from the Qt resource system fails if the resources were not linked in; ASSERT then
    // ends the test before anything is installed.
    ASSERT_TRUE(translator.load(QStringLiteral(":/selvaran_plugin/hu.qm")));
    // Once installed, QCoreApplication::translate, which retranslateUi uses for each text, looks
    // messages up in this file.
    QCoreApplication::installTranslator(&translator);
    // Applies every text again through the translator, so the same getters now return Hungarian.
    form.retranslateUi(&dialog);
    for (auto const& text : texts)
        EXPECT_EQ(text.shown(), QString::fromUtf8(text.hungarian)) << text.english;
    EXPECT_TRUE(form.remainingEntryCount->text().isEmpty());
    EXPECT_TRUE(form.handicappedIconLabel->text().isEmpty());
    // The dialog's message lives in a context of its own; the file has one message more
    // than the form shows.
    EXPECT_EQ(QCoreApplication::translate("SelvaranPublishCardDialog", "Visitor must have a valid Id Card number."),
              QString::fromUtf8("A vendégnek rendelkeznie kell egy azónosító kártyaszámmal."));
    EXPECT_FALSE(QCoreApplication::translate(kContext, "Long live guest label").isEmpty());
    // The message is not only present but translated: the lookup returns text that differs from
    // the English source.
    EXPECT_NE(QCoreApplication::translate(kContext, "Long live guest label"), QStringLiteral("Long live guest label"));
    // Removed before the translator on the stack is destroyed, so later tests do not see Hungarian
    // texts.
    QCoreApplication::removeTranslator(&translator);
}

} // namespace
