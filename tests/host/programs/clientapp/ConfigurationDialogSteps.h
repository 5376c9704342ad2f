#pragma once

// Steps an administrator takes in the plug-in's configuration dialog, which the test
// reaches only through the UI factory and the widgets' object names (the plug-in is
// loaded by path, not linked), and a capture of every message the process logs.
#include "common/ISelvaranConfigurationDialog.h"
#include "host/client/framework/DialogBase.h"
#include "host/client/framework/IDialogBase.h"
#include "host/client/framework/UIFactory.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

namespace vantor {
namespace testing {

// Every message logged while it lives (and passes them on to the previous handler).
class MessageCapture
{
public:
    MessageCapture()
    {
        current() = this;
        previous_ = qInstallMessageHandler(&MessageCapture::handle);
    }
    ~MessageCapture()
    {
        qInstallMessageHandler(previous_);
        current() = nullptr;
    }
    QString text() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }

private:
    static MessageCapture*& current()
    {
        static MessageCapture* capture = nullptr;
        return capture;
    }
    static void handle(QtMsgType type, QMessageLogContext const& context, QString const& message)
    {
        if (auto capture = current()) {
            {
                std::lock_guard<std::mutex> lock(capture->mutex_);
                capture->text_ += message + QLatin1Char('\n');
            }
            if (capture->previous_)
                capture->previous_(type, context, message);
        }
    }

    QtMessageHandler previous_ = nullptr;
    mutable std::mutex mutex_;
    QString text_;
};

struct ConfigurationDialogSteps {
    // The dialog made by the factory and initialised, shown; null when it failed.
    static std::unique_ptr<common::IDialogBase> open()
    {
        std::unique_ptr<common::IDialogBase> dialog(client::UIFactory::createDialog(
            typeid(common::ISelvaranConfigurationDialog), vexo::any(std::tuple<>())));
        if (!dialog || !dialog->initialize()) {
            ADD_FAILURE() << "the configuration dialog did not open";
            return nullptr;
        }
        dialog->dialog()->show();
        QApplication::processEvents();
        return dialog;
    }

    template <typename W>
    static W* child(common::IDialogBase* dialog, const char* name)
    {
        auto found = dialog->dialog()->findChild<W*>(QString::fromLatin1(name));
        if (!found)
            ADD_FAILURE() << "no widget " << name;
        return found;
    }

    // Selects the HFE row with the serial number; false when there is none.
    static bool selectHfe(common::IDialogBase* dialog, QString const& serial)
    {
        auto view = child<QTableView>(dialog, "hFETableView");
        for (int row = 0; view && row < view->model()->rowCount(); ++row)
            if (view->model()->index(row, 1).data().toString() == serial) {
                view->selectRow(row);
                return true;
            }
        return false;
    }

    // Presses OK; true when the dialog saved and closed.
    static bool save(common::IDialogBase* dialog)
    {
        auto ok = child<QDialogButtonBox>(dialog, "buttonBox")->button(QDialogButtonBox::Ok);
        if (!ok || !ok->isVisible()) {
            ADD_FAILURE() << "no OK button";
            return false;
        }
        ok->click();
        if (QTest::qWaitFor([&] { return !dialog->dialog()->isVisible(); }, 30000))
            return true;
        auto base = dynamic_cast<client::DialogBase*>(dialog->dialog());
        ADD_FAILURE() << "not saved: " << child<QLabel>(dialog, "validationLabel")->text().toStdString() << " / "
                      << (base ? base->lastError().toStdString() : std::string());
        return false;
    }

    // Opens the dialog, gives the HFE with the serial number its address, client
    // certificate bundle and password, and saves; false when a step failed.
    static bool saveConnection(QString const& serial, QString const& url, QString const& bundle,
                               QString const& password)
    {
        auto dialog = open();
        if (!dialog)
            return false;
        auto passwordEdit = child<QLineEdit>(dialog.get(), "passwordLineEdit");
        EXPECT_TRUE(passwordEdit->isEnabled()) << passwordEdit->toolTip().toStdString();
        if (!selectHfe(dialog.get(), serial)) {
            ADD_FAILURE() << "no HFE " << serial.toStdString();
            return false;
        }
        child<QLineEdit>(dialog.get(), "urlLineEdit")->setText(url);
        child<QLineEdit>(dialog.get(), "sslLineEdit")->setText(bundle);
        passwordEdit->setText(password);
        return save(dialog.get());
    }

    // Opens the dialog, runs the health check of the HFE with the serial number, closes
    // the dialog unsaved and returns the result box's text (empty when a step failed).
    static QString healthCheckOf(QString const& serial)
    {
        auto dialog = open();
        if (!dialog)
            return QString();
        QString text;
        if (selectHfe(dialog.get(), serial))
            text = healthCheck(dialog.get());
        else
            ADD_FAILURE() << "no HFE " << serial.toStdString();
        dialog->dialog()->reject();
        return text;
    }

    // Runs the health check of the selected HFE and returns the result box's text.
    static QString healthCheck(common::IDialogBase* dialog)
    {
        QString text;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            for (auto widget : QApplication::topLevelWidgets())
                if (auto box = qobject_cast<QMessageBox*>(widget); box && box->isVisible() && text.isEmpty()) {
                    text = box->text();
                    box->accept();
                }
        });
        poll.start();
        child<QPushButton>(dialog, "healthCheckButton")->click();
        if (!QTest::qWaitFor([&] { return !text.isEmpty(); }, 60000))
            ADD_FAILURE() << "no result box";
        return text;
    }
};

} // namespace testing
} // namespace vantor
