#pragma once

#include "host/client/ui/IMainWindow.h"

#include <QMainWindow>

class QLabel;
class QTabWidget;

namespace vantor {
namespace client {

// The client's main window: its pages as tabs, the signed-in user and the
// application version in the status bar.
class MainWindow : public QMainWindow, public core::IMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    void setApplicationVersion(QString const& version) override;
    QString applicationVersion() const;

    void addPage(QWidget* page, QString const& title);
    void setSignedIn(QString const& text);
    QTabWidget* pages() const { return pages_; }

private:
    void updateTitle();

    QTabWidget* pages_;
    QLabel* signedIn_;
    QLabel* version_;
    QString versionText_;
};

} // namespace client
} // namespace vantor
