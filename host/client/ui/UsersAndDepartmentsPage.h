#pragma once

#include "host/client/ui/IUsersAndDepartmentsPage.h"
#include "host/client/ui/DirectoryListing.h"

#include <QWidget>

class QLabel;
class QTableWidget;
class QToolBar;
class QTreeWidget;

namespace vantor {
namespace client {

// The users-and-departments page: the departments on the left ("All users" first),
// the users of the chosen department on the right, and the page's tool bar above,
// where plug-ins add their buttons.
class UsersAndDepartmentsPage : public QWidget, public common::IUsersAndDepartmentsPage
{
    Q_OBJECT

public:
    explicit UsersAndDepartmentsPage(QWidget* parent = nullptr);
    ~UsersAndDepartmentsPage() override;

    // A button's action does not run again while it runs (a dialog it opens is open).
    QWidget* addToolButton(int icon, QString const& text, std::function<void()> action,
                           HeaderText headerText = HeaderText(), QToolBar* toolBar = nullptr, bool separated = false,
                           QList<QKeySequence> const& shortcuts = {}) override;

    // Clears the problem shown.
    void setDirectory(DirectoryListing const& listing);
    // A line under the header telling why the list is empty (empty: none).
    void setProblem(QString const& text);
    QString problem() const;
    DirectoryListing const& directory() const { return listing_; }

    // The user of the table's current row (null: none chosen).
    DirectoryListing::User const* chosenUser() const;

    QToolBar* toolBar() const { return toolBar_; }
    QTreeWidget* departmentTree() const { return departments_; }
    QTableWidget* userTable() const { return users_; }
    // Asks the buttons' header texts again.
    void updateToolBar();

private:
    struct ButtonEntry {
        QWidget* button;
        HeaderText headerText;
    };

    void showUsers();
    QString departmentName(int departmentId) const;

    QLabel* header_;
    QLabel* problem_;
    QToolBar* toolBar_;
    QTreeWidget* departments_;
    QTableWidget* users_;
    DirectoryListing listing_;
    QList<ButtonEntry> buttons_;
};

} // namespace client
} // namespace vantor
