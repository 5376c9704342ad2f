// The configuration form: the widgets and layouts the dialog refers to by name, their
// classes, nesting and settings, its texts and their Hungarian translations.
#include "plugin/PluginInfo.h"
#include "ui_SelvaranConfigurationDialog.h"

#include <QApplication>
#include <QBoxLayout>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

using Form = vantor::client::Ui_SelvaranConfigurationDialog;

// One row per named object of the generated form: its object name, its expected class name and the
// object name of its parent widget.
struct Named {
    const char* name;
    // Compared with the meta-object's class name, so it must be the exact class, not a base class.
    const char* className;
    const char* parent; // the parent widget's object name; "" for none
};

// Every named member with its class and parent widget, in creation order.
const Named kMembers[] = {
    {"verticalLayout", "QVBoxLayout", "vantor__client__SelvaranConfigurationDialog"},
    {"Window", "QFrame", "vantor__client__SelvaranConfigurationDialog"},
    {"verticalLayout_9", "QVBoxLayout", "Window"},
    {"horizontalLayout_4", "QHBoxLayout", ""},
    {"hfeLayout", "QVBoxLayout", ""},
    {"horizontalLayout_2", "QHBoxLayout", ""},
    {"hfeLabel", "QLabel", "Window"},
    {"hfeInfoButton", "QHBoxLayout", ""},
    {"verticalLayout_6", "QVBoxLayout", ""},
    {"hFETableView", "QTableView", "Window"},
    {"hFEToolbarWrapper", "QFrame", "Window"},
    {"verticalLayout_7", "QVBoxLayout", "hFEToolbarWrapper"},
    {"stackedWidget", "QStackedWidget", "Window"},
    {"page", "QWidget", "stackedWidget"},
    {"verticalLayout_3", "QVBoxLayout", "page"},
    {"urlLabel", "QLabel", "page"},
    {"urlLineEdit", "QLineEdit", "page"},
    {"serialLabel", "QLabel", "page"},
    {"serialLineEdit", "QLineEdit", "page"},
    {"horizontalLayout", "QHBoxLayout", ""},
    {"healthCheckButton", "QPushButton", "page"},
    {"hfeDoorSelectorFrame", "QFrame", "page"},
    {"verticalLayout_4", "QVBoxLayout", "hfeDoorSelectorFrame"},
    {"page_2", "QWidget", "stackedWidget"},
    {"verticalLayout_5", "QVBoxLayout", "page_2"},
    {"hfePlaceholderWrapper", "QVBoxLayout", ""},
    {"categoryLayout", "QFrame", "Window"},
    {"verticalLayout_2", "QVBoxLayout", "categoryLayout"},
    {"horizontalLayout_6", "QHBoxLayout", ""},
    {"categoryLabel", "QLabel", "categoryLayout"},
    {"categoryInfoButton", "QHBoxLayout", ""},
    {"widget", "QWidget", "categoryLayout"},
    {"verticalLayout_10", "QVBoxLayout", "widget"},
    {"verticalLayout_11", "QVBoxLayout", ""},
    {"categoryTableView", "QTableView", "widget"},
    {"categoryToolbarWrapper", "QFrame", "widget"},
    {"verticalLayout_12", "QVBoxLayout", "categoryToolbarWrapper"},
    {"stackedWidget_2", "QStackedWidget", "widget"},
    {"page_3", "QWidget", "stackedWidget_2"},
    {"verticalLayout_13", "QVBoxLayout", "page_3"},
    {"categoryNameLabel", "QLabel", "page_3"},
    {"categoryNameLineEdit", "QLineEdit", "page_3"},
    {"categoryCodeLabel", "QLabel", "page_3"},
    {"categoryCodeLineEdit", "QLineEdit", "page_3"},
    {"page_4", "QWidget", "stackedWidget_2"},
    {"verticalLayout_15", "QVBoxLayout", "page_4"},
    {"categoryPlaceholderWrapper", "QVBoxLayout", ""},
    {"verticalLayout_23", "QVBoxLayout", ""},
    {"generateDefaultButton", "QPushButton", "categoryLayout"},
    {"doorLayout", "QVBoxLayout", ""},
    {"horizontalLayout_7", "QHBoxLayout", ""},
    {"doorLabel", "QLabel", "Window"},
    {"doorInfoButton", "QHBoxLayout", ""},
    {"verticalLayout_18", "QVBoxLayout", ""},
    {"doorTableView", "QTableView", "Window"},
    {"doorToolbarWrapper", "QFrame", "Window"},
    {"verticalLayout_21", "QVBoxLayout", "doorToolbarWrapper"},
    {"stackedWidget_3", "QStackedWidget", "Window"},
    {"page_5", "QWidget", "stackedWidget_3"},
    {"verticalLayout_19", "QVBoxLayout", "page_5"},
    {"doorSerialLabel", "QLabel", "page_5"},
    {"doorSerialNumberLineEdit", "QLineEdit", "page_5"},
    {"page_6", "QWidget", "stackedWidget_3"},
    {"verticalLayout_20", "QVBoxLayout", "page_6"},
    {"doorPlaceholderWrapper", "QVBoxLayout", ""},
    {"verticalLayout_24", "QVBoxLayout", ""},
    {"synchronizeButton", "QPushButton", "Window"},
    {"horizontalLayout_3", "QHBoxLayout", ""},
    {"verticalLayout_16", "QVBoxLayout", ""},
    {"horizontalLayout_8", "QHBoxLayout", ""},
    {"sslLocationlabel", "QLabel", "Window"},
    {"sslInfoButton", "QVBoxLayout", ""},
    {"ignoreCheckBox", "QCheckBox", "Window"},
    {"sslLineEdit", "QLineEdit", "Window"},
    {"verticalLayout_22", "QVBoxLayout", ""},
    {"password2Label", "QLabel", "Window"},
    {"passwordLineEdit", "QLineEdit", "Window"},
    {"verticalLayout_14", "QVBoxLayout", ""},
    {"horizontalLayout_9", "QHBoxLayout", ""},
    {"accessGroupLabel", "QLabel", "Window"},
    {"accessInfoButton", "QHBoxLayout", ""},
    {"accessGroupComboBox", "QComboBox", "Window"},
    {"validationAndButtonLayout", "QHBoxLayout", ""},
    {"validationLabel", "QLabel", "vantor__client__SelvaranConfigurationDialog"},
    {"buttonBox", "QDialogButtonBox", "vantor__client__SelvaranConfigurationDialog"},
};

// One row per translatable text: the object whose "text" property holds it, the English source and
// the expected Hungarian; an empty widget name stands for the dialog's window title.
struct Text {
    const char* widget;
    const char* english;
    const char* hungarian;
};

const Text kTexts[] = {
    {"", "Dialog", "Dialógus"},
    {"hfeLabel", "HFEs", "HFE-k"},
    {"urlLabel", "URL", "URL"},
    {"serialLabel", "Serial Number", "Sorozatszám"},
    {"healthCheckButton", "Health check", "Ellenőrzés"},
    {"categoryLabel", "Categories", "Kategóriák"},
    {"categoryNameLabel", "Category Name", "Kategória Név"},
    {"categoryCodeLabel", "Category Code", "Kategória Kód"},
    {"generateDefaultButton", "Generate default categories", "Alapértelmezett kategóriák generálása"},
    {"doorLabel", "Turnstile Gates", "Forgóvillák"},
    {"doorSerialLabel", "Turnstile Gate Serial Number", "Forgóvilla Sorozatszám"},
    {"synchronizeButton", "Synchronize with HFEs", "Szinkronizáció HFE-kel"},
    {"sslLocationlabel", "SSL PFX Location", "SSL PFX helye"},
    {"ignoreCheckBox", "Ignore SSL errors", "SSL hibák mellőzése"},
    {"password2Label", "Password", "Jelszó"},
    {"accessGroupLabel", "Default access group", "Alapértelemzett Jogosítási csoport"},
};

// Checks the dialog itself first, since findChild searches only its descendants; returns null when
// no object has the name.
QObject* byName(QDialog& dialog, const char* name)
{
    if (dialog.objectName() == QLatin1String(name))
        return &dialog;
    return dialog.findChild<QObject*>(QLatin1String(name));
}

// A missing object gives "<missing>", so the comparison fails with a visible value instead of
// matching an empty text.
QString textOf(QDialog& dialog, const char* widget)
{
    if (!*widget)
        return dialog.windowTitle();
    QObject* object = byName(dialog, widget);
    // Reads the "text" property, which QLabel, QPushButton and QCheckBox all have.
    return object ? object->property("text").toString() : QString("<missing>");
}

class ConfigurationFormTest : public ::testing::Test
{
protected:
    // Each test gets a new dialog and form, so a resize or translation in one test does not reach
    // the next.
    void SetUp() override { form.setupUi(&dialog); }
    // Removes the translator even when an assertion stopped the test after installing it; removing
    // one that is not installed changes nothing.
    void TearDown() override { QCoreApplication::removeTranslator(&translator); }

    // Declared before the form and the translator, so it is destroyed after them.
    QDialog dialog;
    Form form;
    QTranslator translator;
};

TEST_F(ConfigurationFormTest, MembersHaveTheirNamesClassesAndParents)
{
    // setupUi sets this object name and the 950 by 800 size; rows naming this object name as
    // parent refer to the dialog itself.
    EXPECT_EQ(dialog.objectName(), "vantor__client__SelvaranConfigurationDialog");
    EXPECT_EQ(dialog.size(), QSize(950, 800));
    for (auto const& member : kMembers) {
        // Names the member in any failure of this iteration; the ASSERT below ends the whole test
        // at the first missing object.
        SCOPED_TRACE(member.name);
        QObject* object = byName(dialog, member.name);
        ASSERT_TRUE(object);
        EXPECT_STREQ(object->metaObject()->className(), member.className);
        // Every widget must have a parent widget with the listed name.
        if (auto widget = qobject_cast<QWidget*>(object)) {
            ASSERT_TRUE(widget->parentWidget());
            EXPECT_EQ(widget->parentWidget()->objectName(), member.parent);
        } else if (*member.parent) {
            // A layout installed on a widget.
            auto layout = qobject_cast<QLayout*>(object);
            // A layout with a listed parent must be that widget's top-level layout; layouts listed
            // with "" sit inside other layouts and are checked only for existence and class.
            ASSERT_TRUE(layout && layout->parentWidget());
            EXPECT_EQ(layout->parentWidget()->objectName(), member.parent);
            EXPECT_EQ(layout->parentWidget()->layout(), layout);
        }
    }
    // The layouts named like buttons are layouts waiting for the dialog's info buttons.
    EXPECT_TRUE(qobject_cast<QVBoxLayout*>(form.sslInfoButton));
    EXPECT_EQ(form.hfeInfoButton->count(), 0);
    // Nesting at the top of the tree.
    EXPECT_EQ(form.verticalLayout->itemAt(0)->widget(), form.Window);
    EXPECT_EQ(form.verticalLayout->itemAt(1)->layout(), form.validationAndButtonLayout);
    EXPECT_EQ(form.horizontalLayout_4->itemAt(0)->layout(), form.hfeLayout);
    EXPECT_EQ(form.horizontalLayout_4->itemAt(1)->widget(), form.categoryLayout);
    EXPECT_EQ(form.horizontalLayout_4->itemAt(2)->layout(), form.doorLayout);
    EXPECT_EQ(form.verticalLayout_9->itemAt(1)->layout(), form.horizontalLayout_3);
    EXPECT_EQ(form.doorLayout->itemAt(3)->layout(), form.verticalLayout_24);
    EXPECT_EQ(form.validationAndButtonLayout->itemAt(2)->widget(), form.buttonBox);
}

TEST_F(ConfigurationFormTest, SettingsPagesAndPassword)
{
    // Each stacked widget has two pages and starts on index 0.
    for (QStackedWidget* stacked : {form.stackedWidget, form.stackedWidget_2, form.stackedWidget_3}) {
        EXPECT_EQ(stacked->count(), 2);
        EXPECT_EQ(stacked->currentIndex(), 0);
    }
    EXPECT_EQ(form.stackedWidget->widget(1), form.page_2);
    EXPECT_EQ(form.passwordLineEdit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form.buttonBox->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(form.buttonBox->orientation(), Qt::Horizontal);
    EXPECT_EQ(form.Window->frameShape(), QFrame::StyledPanel);
    EXPECT_EQ(form.Window->frameShadow(), QFrame::Raised);
    EXPECT_EQ(form.categoryToolbarWrapper->sizePolicy().verticalPolicy(), QSizePolicy::Maximum);
    // Margins, stretches and spacing come from the form's settings; stretch factors are indexed by
    // item position in their layout.
    EXPECT_EQ(form.horizontalLayout_4->contentsMargins().top(), 20);
    EXPECT_EQ(form.verticalLayout_4->contentsMargins(), QMargins(0, 20, 0, 20));
    EXPECT_EQ(form.hfeLayout->stretch(1), 1);
    EXPECT_EQ(form.hfeLayout->stretch(2), 2);
    EXPECT_EQ(form.verticalLayout_10->stretch(1), 2);
    EXPECT_EQ(form.verticalLayout_11->sizeConstraint(), QLayout::SetDefaultConstraint);
    EXPECT_EQ(form.verticalLayout_3->spacing(), 6);
    EXPECT_TRUE(form.validationLabel->text().isEmpty());

    // The tables stay 200 pixels high whatever the dialog's size.
    for (QSize size : {QSize(950, 800), QSize(1400, 1100), QSize(800, 700)}) {
        dialog.resize(size);
        // The dialog is shown and its events processed so that the layouts give the tables their
        // real heights before they are read.
        dialog.show();
        QApplication::processEvents();
        for (QTableView* table : {form.hFETableView, form.categoryTableView, form.doorTableView})
            EXPECT_EQ(table->height(), 200) << table->objectName().toStdString();
    }
}

TEST_F(ConfigurationFormTest, TextsInEnglishAndHungarian)
{
    // Without a translator the texts equal their English sources.
    for (auto const& text : kTexts)
        EXPECT_EQ(textOf(dialog, text.widget), QString::fromUtf8(text.english)) << text.widget;

    ASSERT_FALSE(vantor::plugins::PluginInfo::name().isEmpty()); // keeps the plug-in and its resource linked
    // Loads the Hungarian catalogue from the plug-in's resource.
    ASSERT_TRUE(translator.load(":/selvaran_plugin/hu.qm"));
    QCoreApplication::installTranslator(&translator);
    // Installing a translator changes no text by itself; retranslateUi sets every text again
    // through it.
    form.retranslateUi(&dialog);
    for (auto const& text : kTexts)
        EXPECT_EQ(textOf(dialog, text.widget), QString::fromUtf8(text.hungarian)) << text.widget;

    // Removing the translator and retranslating brings the English texts back, checked on one
    // label.
    QCoreApplication::removeTranslator(&translator);
    form.retranslateUi(&dialog);
    EXPECT_EQ(textOf(dialog, "accessGroupLabel"), "Default access group");
}

} // namespace
