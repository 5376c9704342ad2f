#pragma once

#include "host/client/ui/IAboutPage.h"

#include <QWidget>

class QLabel;
class QListWidget;

namespace vantor {
namespace client {

// The About page: the application's name and version, the host components' version
// and the loaded plug-ins.
class AboutPage : public QWidget, public common::IAboutPage
{
    Q_OBJECT

public:
    explicit AboutPage(QWidget* parent = nullptr);
    ~AboutPage() override;

    void setApplicationVersion(QString const& version) override;
    QString applicationVersion() const;
    // One line per loaded plug-in.
    void addPlugin(QString const& description);

private:
    QLabel* version_;
    QListWidget* plugins_;
};

} // namespace client
} // namespace vantor
