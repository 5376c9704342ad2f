#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QToolButton;

namespace vantor {
namespace client {

// A row of tool buttons under a table. Each button may have an enabler: while it
// returns a reason the button is disabled and shows the reason as its tool tip.
// updateToolBar() asks the enablers again.
class SmartToolBar : public QWidget
{
    Q_OBJECT

public:
    using Enabler = std::function<std::optional<QString>()>;
    // Button kinds with an icon of their own.
    enum Kind : int { Add = 1, Edit = 2, Delete = 6 };

    explicit SmartToolBar(QWidget* parent = nullptr);
    ~SmartToolBar() override;

    QToolButton* addToolButton(int kind, QString const& text, std::function<void()> action, Enabler enabler = Enabler(),
                               QString const& identity = QString());
    void updateToolBar();
    QList<QToolButton*> buttons() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Entry {
        QToolButton* button;
        QString text;
        Enabler enabler;
    };
    QHBoxLayout* layout_;
    QList<Entry> entries_;
};

// Makes a tool bar inside the wrapper frame (in its layout, made when missing).
SmartToolBar* SmartToolBarFactory(QWidget* wrapper);

} // namespace client
} // namespace vantor
