/*
 * Shows the installed version above a fixed text saying no upgrade waits; the version label is the
 * page's only changing part.
 */
#include "host/client/ui/SoftwareUpgradePage.h"

#include <QLabel>
#include <QVariant>
#include <QVBoxLayout>

namespace vantor {
namespace client {

SoftwareUpgradePage::SoftwareUpgradePage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("softwareUpgradePage"));
    auto* layout = new QVBoxLayout(this);
    version_ = new QLabel(this);
    version_->setObjectName(QStringLiteral("installedVersion"));
    layout->addWidget(version_);
    auto* state = new QLabel(tr("No upgrade is waiting: upgrades come with the system's packages."), this);
    state->setWordWrap(true);
    layout->addWidget(state);
    layout->addStretch(1);
    // Starts the label at the unknown text.
    setApplicationVersion(QString());
}

SoftwareUpgradePage::~SoftwareUpgradePage() = default;

void SoftwareUpgradePage::setApplicationVersion(QString const& version)
{
    // The property keeps the raw text, so applicationVersion() returns empty rather than the shown
    // unknown word.
    version_->setProperty("version", version);
    version_->setText(tr("Installed version: %1").arg(version.isEmpty() ? tr("unknown") : version));
}

QString SoftwareUpgradePage::applicationVersion() const
{
    return version_->property("version").toString();
}

} // namespace client
} // namespace vantor
