/*
 * Builds the About page as a column: a bold title, a selectable version label, the host
 * components' version and a stretching plug-in list. The version text is stored in a property of
 * its label, so the label can show "unknown" while applicationVersion() returns exactly what was
 * set.
 */
#include "host/client/ui/AboutPage.h"

#include <QLabel>
#include <QVariant>
#include <QListWidget>
#include <QVBoxLayout>

namespace vantor {
namespace host {
const char* hostVersion();
}

namespace client {

AboutPage::AboutPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("aboutPage"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(tr("Vantor access control client"), this);
    QFont font = title->font();
    // The title is one and a half times the default size, so 10 pt becomes 15 pt.
    font.setPointSizeF(font.pointSizeF() * 1.5);
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title);
    version_ = new QLabel(this);
    version_->setObjectName(QStringLiteral("applicationVersion"));
    version_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(version_);
    layout->addWidget(new QLabel(tr("Host components: %1").arg(QString::fromLatin1(host::hostVersion())), this));
    layout->addWidget(new QLabel(tr("Plug-ins:"), this));
    plugins_ = new QListWidget(this);
    plugins_->setObjectName(QStringLiteral("pluginList"));
    layout->addWidget(plugins_, 1);
    // Shows "unknown" from the start and sets the version property to an empty string.
    setApplicationVersion(QString());
}

AboutPage::~AboutPage() = default;

void AboutPage::setApplicationVersion(QString const& version)
{
    version_->setProperty("version", version);
    version_->setText(tr("Version: %1").arg(version.isEmpty() ? tr("unknown") : version));
}

QString AboutPage::applicationVersion() const
{
    return version_->property("version").toString();
}

void AboutPage::addPlugin(QString const& description)
{
    plugins_->addItem(description);
}

} // namespace client
} // namespace vantor
