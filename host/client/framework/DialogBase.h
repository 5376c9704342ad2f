#pragma once

#include "host/core/api/Privilege.h"
#include "host/client/framework/ChangeCheckedBase.h"
#include "host/client/framework/EntityManager.h"
#include "host/client/framework/IDialogBase.h"
#include "host/client/framework/LockManager.h"
#include "host/client/framework/Validator.h"

#include <QDialog>
#include <QMap>
#include <QPointer>
#include <QVariant>

#include <memory>

class QLabel;

namespace vexo {
namespace common {
class AsyncTask;
}
} // namespace vexo

namespace vantor {
namespace client {

// The host client's dialog base: a dialog that edits entities in its own entity
// manager and saves them through a task.
//
// initialize() (called by the UI factory) takes the locks of addLocks(), runs the
// task of loadData() from the GUI thread and waits for it (its result handlers have
// run), then builds the models (initModels()) and the user interface (initUi()) and
// validates once. accept() validates, then runs the task of persist() under a
// waiting spinner; when it succeeds the dialog closes, when it fails
// handleSaveDataFailure() tells the user and the dialog stays open with the user's
// edits. reject() may be called any number of times. The locks are released when the
// dialog closes.
class DialogBase : public QDialog, public ChangeCheckedBase, public virtual common::IDialogBase
{
    Q_OBJECT

public:
    explicit DialogBase(QMap<QString, QVariant> pageArguments = {}, QWidget* parent = nullptr);
    ~DialogBase() override;

    // IDialogBase
    bool initialize() override;
    QDialog* dialog() override { return this; }
    void setWindowFocus() override;

    // Only Cancel stays usable (read-only dialogs).
    void showOnlyCancelButton();
    bool isOnlyCancelShown() const { return onlyCancel_; }
    // Whether the dialog has been closed (accepted or rejected): work that ends later
    // must not show anything on it.
    bool isClosed() const { return closed_; }
    // Whether initialize() has set the dialog up.
    bool isInitialized() const { return initialized_; }

    std::shared_ptr<EntityManager> entityManager() const { return entityManager_; }
    std::shared_ptr<EntityManager> snapshotEntityManager() const { return snapshotManager_; }
    LockManager& lockManager() { return lockManager_; }
    Validator& validator() { return validator_; }
    QMap<QString, QVariant> const& pageArguments() const { return pageArguments_; }

    // Whether the signed-in user holds the privilege at the level (IClientSession).
    virtual bool hasPrivilege(common::Privilege const& privilege, int accessLevel) const;
    bool validate();
    // The last error shown to the user (load or save failure, lock conflict).
    QString lastError() const { return lastError_; }

public slots:
    void accept() override;
    void reject() override;
    void done(int result) override;

protected:
    virtual void addLocks() {}
    virtual std::shared_ptr<vexo::common::AsyncTask> loadData();
    virtual void initModels() {}
    virtual void initUi() {}
    virtual std::shared_ptr<vexo::common::AsyncTask> persist();
    virtual QLabel* getValidationLabel() { return nullptr; }
    // A save whose task did not finish; lastError() holds its error. Shows it in a
    // message box ("Saving failed").
    virtual void handleSaveDataFailure(std::shared_ptr<vexo::common::AsyncTask> task);
    // Tells the user (a window-modal message box that does not block).
    virtual void showError(QString const& title, QString const& text);

private:
    static QString describe(std::exception_ptr const& error);

    QMap<QString, QVariant> pageArguments_;
    std::shared_ptr<EntityManager> entityManager_;
    std::shared_ptr<EntityManager> snapshotManager_;
    LockManager lockManager_;
    Validator validator_;
    QString lastError_;
    bool initialized_ = false;
    bool saving_ = false;
    bool closed_ = false;
    bool onlyCancel_ = false;
};

} // namespace client
} // namespace vantor
