/*
 * Shows the directory as a department tree beside a user table and hosts the tool buttons that
 * plug-ins add. setDirectory stores a listing and rebuilds the tree: an All users entry, one entry
 * per department and a No department entry when needed, each with its user count. It then selects
 * All users. Changing the current tree item refills the table through showUsers, which filters
 * listing_.users by the item's stored id. addToolButton puts buttons on the page's tool bar or
 * another one and keeps each with its tool-tip callback, which updateToolBar asks again for every
 * button.
 */
#include "host/client/ui/UsersAndDepartmentsPage.h"

#include <QDebug>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QStyle>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <exception>
#include <memory>

namespace vantor {
namespace client {

namespace {

// Tree ids for the two entries that are not departments. NoDepartment matches the -1 a listing
// uses for users in no department; AllUsers stays apart from it.
constexpr int AllUsers = -2;
constexpr int NoDepartment = -1;

// Maps the page's icon codes to the current style's standard icons; any other code gives a null
// icon, so the button shows only its text.
QIcon iconOf(int icon, QStyle* style)
{
    switch (icon) {
    case 1: return style->standardIcon(QStyle::SP_FileDialogNewFolder);
    case 2: return style->standardIcon(QStyle::SP_FileDialogContentsView);
    case 3: return style->standardIcon(QStyle::SP_BrowserReload);
    case 6: return style->standardIcon(QStyle::SP_TrashIcon);
    case 45: return style->standardIcon(QStyle::SP_FileDialogDetailedView);
    default: return QIcon();
    }
}

} // namespace

UsersAndDepartmentsPage::UsersAndDepartmentsPage(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("usersAndDepartmentsPage"));
    auto* layout = new QVBoxLayout(this);
    header_ = new QLabel(tr("Users and departments"), this);
    header_->setObjectName(QStringLiteral("pageHeader"));
    QFont font = header_->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    font.setBold(true);
    header_->setFont(font);
    layout->addWidget(header_);
    problem_ = new QLabel(this);
    problem_->setObjectName(QStringLiteral("pageProblem"));
    problem_->setWordWrap(true);
    problem_->setStyleSheet(QStringLiteral("color: #b00020"));
    problem_->hide();
    layout->addWidget(problem_);

    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName(QStringLiteral("pageToolBar"));
    toolBar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    layout->addWidget(toolBar_);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    departments_ = new QTreeWidget(splitter);
    departments_->setObjectName(QStringLiteral("departmentTree"));
    departments_->setHeaderLabels({tr("Departments"), tr("Users")});
    departments_->setRootIsDecorated(false);
    users_ = new QTableWidget(0, 4, splitter);
    users_->setObjectName(QStringLiteral("userTable"));
    users_->setHorizontalHeaderLabels({tr("Name"), tr("Department"), tr("Access group"), tr("Type")});
    users_->horizontalHeader()->setStretchLastSection(true);
    users_->verticalHeader()->hide();
    users_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    users_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The user table gets three times the tree's share of extra width.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 3);
    layout->addWidget(splitter, 1);

    connect(departments_, &QTreeWidget::currentItemChanged, this, [this] { showUsers(); });
    // An empty listing leaves the tree with All users at 0 and the table empty until data arrives.
    setDirectory(DirectoryListing());
}

UsersAndDepartmentsPage::~UsersAndDepartmentsPage() = default;

QWidget* UsersAndDepartmentsPage::addToolButton(int icon, QString const& text, std::function<void()> action,
                                                HeaderText headerText, QToolBar* toolBar, bool separated,
                                                QList<QKeySequence> const& shortcuts)
{
    QToolBar* bar = toolBar ? toolBar : toolBar_;
    if (separated)
        bar->addSeparator();
    auto* button = new QToolButton(bar);
    button->setText(text);
    button->setIcon(iconOf(icon, style()));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    bar->addWidget(button);
    // Not again while it runs: the second click of a button whose action opens a
    // modal dialog comes after that dialog has closed.
    auto running = std::make_shared<bool>(false);
    // The button and every shortcut connect copies of this lambda, and all copies share one
    // running flag, so a shortcut cannot start the action while a click is running it.
    auto run = [action, running] {
        if (!action || *running)
            return;
        *running = true;
        // Clears the flag when run leaves by any path, so one failure does not disable the button
        // for good.
        struct Reset {
            std::shared_ptr<bool> flag;
            ~Reset() { *flag = false; }
        } reset{running};
        // A failing action (a dialog that cannot be made) is reported, not let loose
        // in the event loop.
        try {
            action();
        } catch (std::exception const& e) {
            qWarning() << "Tool button action failed:" << e.what();
            QMessageBox::critical(nullptr, QObject::tr("Error"), QString::fromUtf8(e.what()));
        } catch (...) {
            qWarning() << "Tool button action failed";
            QMessageBox::critical(nullptr, QObject::tr("Error"), QObject::tr("The action failed."));
        }
    };
    connect(button, &QToolButton::clicked, this, run);
    for (auto const& sequence : shortcuts) {
        auto* shortcut = new QShortcut(sequence, this);
        connect(shortcut, &QShortcut::activated, this, run);
    }
    buttons_.append({button, std::move(headerText)});
    // Every button, including earlier ones, has its tool tip refreshed now.
    updateToolBar();
    return button;
}

void UsersAndDepartmentsPage::updateToolBar()
{
    for (auto const& entry : buttons_) {
        // Buttons without a callback keep their tool tip untouched.
        if (!entry.headerText)
            continue;
        const std::optional<QString> text = entry.headerText();
        // No text clears the tool tip.
        entry.button->setToolTip(text ? *text : QString());
    }
}

void UsersAndDepartmentsPage::setDirectory(DirectoryListing const& listing)
{
    listing_ = listing;
    // A new listing clears any earlier problem text.
    setProblem(QString());
    // Blocks currentItemChanged while the tree is cleared and refilled, so showUsers runs once at
    // the end and never on a half-built tree.
    QSignalBlocker blocker(departments_);
    departments_->clear();
    auto addItem = [this](QString const& name, int id) {
        // Example: with departments 1 and 2 and users in 1, 1 and -1, All users shows 3,
        // department 1 shows 2, department 2 shows 0 and No department shows 1.
        int count = 0;
        for (auto const& user : listing_.users)
            count += (id == AllUsers || user.departmentId == id) ? 1 : 0;
        auto* item = new QTreeWidgetItem(departments_, {name, QString::number(count)});
        item->setData(0, Qt::UserRole, id);
        return item;
    };
    auto* all = addItem(tr("All users"), AllUsers);
    for (auto const& department : listing_.departments)
        addItem(department.name, department.id);
    // The No department entry appears only if some user has -1.
    bool withoutDepartment = false;
    for (auto const& user : listing_.users)
        withoutDepartment = withoutDepartment || user.departmentId == NoDepartment;
    if (withoutDepartment)
        addItem(tr("No department"), NoDepartment);
    departments_->resizeColumnToContents(0);
    departments_->resizeColumnToContents(1);
    // Both columns whole, whatever the language's header texts.
    departments_->setMinimumWidth(departments_->header()->length() + 2 * departments_->frameWidth()
                                  + departments_->verticalScrollBar()->sizeHint().width());
    departments_->setCurrentItem(all);
    showUsers();
}

void UsersAndDepartmentsPage::setProblem(QString const& text)
{
    problem_->setText(text);
    problem_->setVisible(!text.isEmpty());
}

QString UsersAndDepartmentsPage::problem() const
{
    return problem_->text();
}

QString UsersAndDepartmentsPage::departmentName(int departmentId) const
{
    // The first department with the id wins; unknown ids give an empty name.
    for (auto const& department : listing_.departments)
        if (department.id == departmentId)
            return department.name;
    return QString();
}

DirectoryListing::User const* UsersAndDepartmentsPage::chosenUser() const
{
    // No current row, or an id no longer in listing_, gives null. The pointer points into
    // listing_, so it must not be kept across a setDirectory call.
    const int row = users_->currentRow();
    const QTableWidgetItem* item = row >= 0 ? users_->item(row, 0) : nullptr;
    if (!item)
        return nullptr;
    const int id = item->data(Qt::UserRole).toInt();
    for (auto const& user : listing_.users)
        if (user.id == id)
            return &user;
    return nullptr;
}

void UsersAndDepartmentsPage::showUsers()
{
    const QTreeWidgetItem* current = departments_->currentItem();
    // No current item counts as All users.
    const int departmentId = current ? current->data(0, Qt::UserRole).toInt() : AllUsers;
    users_->setRowCount(0);
    for (auto const& user : listing_.users) {
        if (departmentId != AllUsers && user.departmentId != departmentId)
            continue;
        const int row = users_->rowCount();
        users_->insertRow(row);
        // Last name comes first; trimming drops the space when either part is empty.
        const QString name = QStringLiteral("%1 %2").arg(user.lastName, user.firstName).trimmed();
        auto* nameItem = new QTableWidgetItem(name);
        // The user id rides on the name cell, where chosenUser reads it back.
        nameItem->setData(Qt::UserRole, user.id);
        users_->setItem(row, 0, nameItem);
        // departmentName returns empty for an id that no department has, as is the case for -1.
        users_->setItem(row, 1, new QTableWidgetItem(departmentName(user.departmentId)));
        users_->setItem(row, 2, new QTableWidgetItem(user.accessGroup));
        users_->setItem(row, 3, new QTableWidgetItem(user.guest ? tr("Visitor") : tr("Worker")));
        // Inactive users stay listed, but every cell is drawn in the disabled text colour.
        if (!user.active)
            for (int column = 0; column < users_->columnCount(); ++column)
                users_->item(row, column)->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
    }
    users_->resizeColumnsToContents();
}

} // namespace client
} // namespace vantor
