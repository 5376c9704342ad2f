#pragma once

// The configuration dialog as the client opens it: made by the plug-in's factory
// through the UI factory, on the local proxy in front of the real synchronisation
// service, on a seeded SQLite database, with an HFE simulator over HTTPS that demands
// the client certificate. Administrators: "admin" (may do everything), "reader"
// (reads the users-and-departments page only), "clerk" (writes that page but not the
// event list).
#include "client/SelvaranConfigurationDialog.h"
#include "host/core/entity/Entities.h"
#include "tests/backend/support/SyncTestBed.h"

#include <QMessageBox>
#include <QStringList>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace vantor {
namespace plugins {
class SelvaranPlugin;
}
namespace backend {
class SelvaranAPIService;
}
namespace common {
class AuthorizatorRegistrar;
}
} // namespace vantor
namespace ioc {
class Injector;
}

namespace vantor {
namespace testing {

// Answers the message boxes that open (modal ones block the caller) with the given
// button and keeps their titles and texts.
class BoxAnswerer : public QObject
{
public:
    explicit BoxAnswerer(QMessageBox::StandardButton answer = QMessageBox::Yes);
    ~BoxAnswerer() override;

    void setAnswer(QMessageBox::StandardButton answer) { answer_ = answer; }
    QStringList seen() const { return seen_; } // "title: text"
    void clear() { seen_.clear(); }
    // Processes events until count boxes were answered (false after 20 s).
    bool waitFor(int count);

private:
    void poll();

    QMessageBox::StandardButton answer_;
    QStringList seen_;
    QTimer timer_;
};

class ConfigurationDialogFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Made by the factory and initialised; shown. Null when it could not be opened.
    std::unique_ptr<client::SelvaranConfigurationDialog> open();
    void signInAs(QString const& userName);

    template <typename W>
    static W* widget(QWidget* dialog, const char* name)
    {
        auto found = dialog->findChild<W*>(QString::fromLatin1(name));
        if (!found)
            ADD_FAILURE() << "no widget " << name;
        return found;
    }

    // Fresh reads from the database.
    std::shared_ptr<db::Selvaran_HFE> storedHfe(int id);
    std::shared_ptr<db::Door> storedDoor(int id);
    std::shared_ptr<db::Selvaran_Config> storedConfig();
    QList<int> storedDoorIdsOf(int hfeId);
    QList<std::shared_ptr<db::Selvaran_VisitorReasonCategory>> storedCategories();
    int hfeCount();

    std::unique_ptr<SyncTestBed> bed;
    std::unique_ptr<hfesim::HfeSimulator> simulator;
    std::shared_ptr<plugins::SelvaranPlugin> plugin;
    std::shared_ptr<common::AuthorizatorRegistrar> registrar;
    std::shared_ptr<ioc::Injector> injector;
    std::shared_ptr<backend::SelvaranAPIService> service;

    // The seeded installation.
    std::shared_ptr<db::Selvaran_HFE> hfeA; // serves door1
    std::shared_ptr<db::Selvaran_HFE> hfeB; // serves door2
    QList<std::shared_ptr<db::Door>> doors; // door1 .. door6 turnstiles; door3..door6 free
    std::shared_ptr<db::Door> officeDoor;   // not a turnstile: not offered
    QList<std::shared_ptr<db::AccessGroup>> groups;
    int readerGroupId = 0;
};

} // namespace testing
} // namespace vantor
