// The card-publishing dialog in Hungarian: with the plug-in's and the host's
// translations installed (as --lang hu installs them) no English text of ours is
// left on screen in any publish context.
#include "host/client/translations/HostTranslation.h"
#include "tests/client/PublishCardDialogFixture.h"

#include <QAbstractButton>
#include <QFile>
#include <QLabel>
#include <QSet>
#include <QTranslator>
#include <QXmlStreamReader>

namespace {

using namespace cardtest;

// The English sources of a translation file whose translation differs from them,
// but for the contexts of the client's pages (whose words, "Visitor" say, are also
// names in the sample data).
QSet<QString> translatedSources(QString const& tsPath)
{
    const QSet<QString> pages{"vantor::client::UsersAndDepartmentsPage", "vantor::host::DesktopClient",
                              "vantor::client::MainWindow", "vantor::client::AboutPage",
                              "vantor::client::LoginDialog", "vantor::client::SoftwareUpgradePage",
                              "PublishCardActions"};
    QString context;
    QSet<QString> sources;
    QFile file(tsPath);
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << tsPath.toStdString();
        return sources;
    }
    QXmlStreamReader xml(&file);
    QString source;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("name"))
            context = xml.readElementText();
        else if (xml.name() == QLatin1String("source"))
            source = xml.readElementText();
        else if (xml.name() == QLatin1String("translation") && xml.readElementText() != source
                 && !pages.contains(context))
            sources.insert(source);
    }
    return sources;
}

// Every text the dialog shows: labels, buttons, placeholders, combo items, tool tips
// of visible widgets.
QStringList shownTexts(QWidget* dialog)
{
    QStringList texts;
    for (auto widget : dialog->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(dialog))
            continue;
        if (auto label = qobject_cast<QLabel*>(widget))
            texts << label->text();
        else if (auto button = qobject_cast<QAbstractButton*>(widget))
            texts << button->text();
        else if (auto edit = qobject_cast<QLineEdit*>(widget))
            texts << edit->placeholderText();
        else if (auto combo = qobject_cast<QComboBox*>(widget))
            for (int i = 0; i < combo->count(); ++i)
                texts << combo->itemText(i);
        texts << widget->toolTip();
    }
    texts.removeAll(QString());
    return texts;
}

TEST_F(PublishCardDialogTest, HungarianShowsNoEnglishTextOfOurs)
{
    QTranslator host, plugin;
    ASSERT_TRUE(host.load(vantor::host::HostTranslation::path(QLocale(QLocale::Hungarian))));
    ASSERT_TRUE(plugin.load(QStringLiteral(":/selvaran_plugin/hu.qm")));
    QCoreApplication::installTranslator(&host);
    QCoreApplication::installTranslator(&plugin);
    struct Uninstall {
        QTranslator& host;
        QTranslator& plugin;
        ~Uninstall()
        {
            QCoreApplication::removeTranslator(&plugin);
            QCoreApplication::removeTranslator(&host);
        }
    } uninstall{host, plugin};

    QSet<QString> english = translatedSources(QStringLiteral(HOST_TS)) + translatedSources(QStringLiteral(PLUGIN_TS));
    ASSERT_TRUE(english.contains(QStringLiteral("Save and continue")));
    ASSERT_TRUE(english.contains(QStringLiteral("Card number")));

    struct Case {
        Context context;
        Args args;
        QString expected; // a Hungarian text of the host's that must be there
    };
    const QList<Case> cases{
        {Context::NewGuestContext, {}, QString::fromUtf8("Mentés és folytatás")},
        {Context::GuestEditContext, {{"selectedUserId", guest_->getId()}}, QString::fromUtf8("Üdvözlő e-mail újraküldése")},
        {Context::TemporaryCardContext, {{"userId", worker_->getId()}}, QString::fromUtf8("Kártya hozzáadása")},
        {Context::RegisteredGuestContext, {{"selectedUserId", guest_->getId()}}, QString::fromUtf8("Kártyaszám")},
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.context));
        auto dialog = open(c.context, c.args);
        dialog->show();
        QApplication::processEvents();
        const QStringList texts = shownTexts(dialog.get());
        EXPECT_TRUE(texts.contains(c.expected)) << texts.join(" | ").toStdString();
        QStringList left;
        for (auto const& text : texts)
            if (english.contains(text))
                left << text;
        EXPECT_TRUE(left.isEmpty()) << left.join(" | ").toStdString();
    }
}

} // namespace
