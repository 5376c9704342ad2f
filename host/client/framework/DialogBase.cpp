/*
 * Runs the dialog's lifecycle. initialize() takes the locks, loads data synchronously, and then
 * calls the subclass hooks in a fixed order. accept() validates and persists under a spinner, and
 * done() releases the locks exactly once. The flags saving_, closed_ and onlyCancel_ make accept
 * and reject ignore calls during a save or after the dialog has closed. The working entity manager
 * is paired with a snapshot manager that it compares against.
 */
#include "host/client/framework/DialogBase.h"

#include "host/client/framework/IClientSession.h"
#include "host/client/framework/OverlayWaitingSpinner.h"
#include "host/core/tasks/AsyncTask.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QMessageBox>

namespace vantor {
namespace client {

DialogBase::DialogBase(QMap<QString, QVariant> pageArguments, QWidget* parent)
    : QDialog(parent), pageArguments_(std::move(pageArguments)), entityManager_(std::make_shared<EntityManager>()),
      snapshotManager_(std::make_shared<EntityManager>())
{
    // The working manager consults the snapshot as its other manager, for example when
    // moveRelation asks whether a relation state was stored.
    entityManager_->setOtherManager(snapshotManager_.get());
}

DialogBase::~DialogBase()
{
    // The dialog's entity manager must not compare against a snapshot that is gone.
    entityManager_->setOtherManager(nullptr);
}

QString DialogBase::describe(std::exception_ptr const& error)
{
    // A null exception gives an empty text, which the callers replace with a generic message.
    if (!error)
        return QString();
    try {
        std::rethrow_exception(error);
    } catch (std::exception const& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error.");
    }
}

bool DialogBase::initialize()
{
    // A second call returns true without taking locks or loading again.
    if (initialized_)
        return true;
    addLocks();
    if (!lockManager_.lastError().isEmpty()) { // a lock another dialog holds
        showError(tr("Locked"), lockManager_.lastError());
        lastError_ = lockManager_.lastError();
        return false;
    }
    // A null task means there is nothing to load, and setup goes straight on.
    if (auto task = loadData()) {
        task->runSync(false);
        if (task->state() != vexo::common::AsyncTask::State::Finished) {
            lastError_ = describe(task->getStoredException());
            if (lastError_.isEmpty())
                lastError_ = tr("The data could not be loaded.");
            // A failed load releases the locks here, because the dialog will not be set up and
            // done() may never run.
            lockManager_.releaseLocks();
            showError(tr("Loading failed"), lastError_);
            return false;
        }
    }
    // Rules come before the models and the UI, and the validation label is fetched only after
    // initUi() has built it. initialized_ is set before the first validate().
    defineRules();
    initModels();
    initUi();
    validator_.setLabel(getValidationLabel());
    initialized_ = true;
    validate();
    return true;
}

void DialogBase::setWindowFocus()
{
    raise();
    activateWindow();
}

void DialogBase::showOnlyCancelButton()
{
    onlyCancel_ = true;
    // Only buttons that already exist in the child button boxes are hidden, so call this after
    // initUi(). onlyCancel_ also blocks accept() for buttons added later.
    for (auto box : findChildren<QDialogButtonBox*>())
        for (auto button : box->buttons())
            button->setVisible(box->buttonRole(button) == QDialogButtonBox::RejectRole);
}

bool DialogBase::hasPrivilege(common::Privilege const& privilege, int accessLevel) const
{
    auto session = IClientSession::current();
    // Without a current session every privilege is refused.
    return session && session->hasPrivilege(privilege, accessLevel);
}

bool DialogBase::validate()
{
    return validator_.validate();
}

std::shared_ptr<vexo::common::AsyncTask> DialogBase::loadData()
{
    return nullptr;
}

std::shared_ptr<vexo::common::AsyncTask> DialogBase::persist()
{
    return nullptr;
}

void DialogBase::accept()
{
    // A read-only dialog cannot save, not even through a default button or the Enter key.
    if (saving_ || closed_ || onlyCancel_)
        return;
    if (!validate())
        return;
    auto task = persist();
    if (task) {
        saving_ = true;
        std::shared_ptr<QObject> spinner(
            new OverlayWaitingSpinner(this, true, QCoreApplication::translate("QObject", "Please wait..."), false),
            OverlaySpinnerDeleter());
        task->addMaintainedObject(spinner, true);
        // The spinner is handed to the task, and the local reference is dropped so this function
        // keeps nothing of it alive.
        spinner.reset();
        task->runSync(false);
        // saving_ is cleared before the result is checked, so after a failure the user can cancel
        // or try to save again.
        saving_ = false;
        if (task->state() != vexo::common::AsyncTask::State::Finished) {
            lastError_ = describe(task->getStoredException());
            if (lastError_.isEmpty())
                lastError_ = tr("The changes could not be saved.");
            handleSaveDataFailure(task);
            return;
        }
    }
    QDialog::accept();
}

void DialogBase::handleSaveDataFailure(std::shared_ptr<vexo::common::AsyncTask>)
{
    showError(tr("Saving failed"), lastError_);
}

void DialogBase::reject()
{
    // Cancel is ignored while a save runs, so the dialog cannot close under its task.
    if (closed_ || saving_)
        return;
    QDialog::reject();
}

void DialogBase::done(int result)
{
    // Both accept and reject end here, so the locks are released once on either path.
    if (closed_)
        return;
    closed_ = true;
    lockManager_.releaseLocks();
    QDialog::done(result);
}

void DialogBase::showError(QString const& title, QString const& text)
{
    // While the dialog is hidden (during initialize()), the box has no parent and is application
    // modal; once the dialog is shown, the box is window modal on it. open() returns at once, and
    // WA_DeleteOnClose frees the box.
    auto box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, isVisible() ? this : nullptr);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(isVisible() ? Qt::WindowModal : Qt::ApplicationModal);
    box->open();
}

} // namespace client
} // namespace vantor
