/*
 * Builds the main window with a tab widget as its central area, plus a stretching signed-in label
 * and a permanent version label in the status bar. The version is stored in versionText_ and
 * drives both that label and the window title.
 */
#include "host/client/ui/MainWindow.h"

#include <QLabel>
#include <QStatusBar>
#include <QTabWidget>

namespace vantor {
namespace client {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("mainWindow"));
    pages_ = new QTabWidget(this);
    pages_->setObjectName(QStringLiteral("pages"));
    setCentralWidget(pages_);
    signedIn_ = new QLabel(this);
    signedIn_->setObjectName(QStringLiteral("signedIn"));
    statusBar()->addWidget(signedIn_, 1);
    version_ = new QLabel(this);
    version_->setObjectName(QStringLiteral("applicationVersion"));
    statusBar()->addPermanentWidget(version_);
    resize(960, 600);
    // Sets the title before any version is known, so it reads the bare client name.
    updateTitle();
}

MainWindow::~MainWindow() = default;

void MainWindow::setApplicationVersion(QString const& version)
{
    versionText_ = version;
    version_->setText(version);
    updateTitle();
}

QString MainWindow::applicationVersion() const
{
    return versionText_;
}

void MainWindow::addPage(QWidget* page, QString const& title)
{
    pages_->addTab(page, title);
}

void MainWindow::setSignedIn(QString const& text)
{
    signedIn_->setText(text);
}

void MainWindow::updateTitle()
{
    // An empty version gives the bare name; otherwise the version follows it after a space.
    setWindowTitle(versionText_.isEmpty() ? tr("Vantor client") : tr("Vantor client %1").arg(versionText_));
}

} // namespace client
} // namespace vantor
