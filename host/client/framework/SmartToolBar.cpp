/*
 * Builds a compact row of tool buttons that sits under a table. Each button keeps an optional
 * enabler that returns a reason whenever the button should be disabled. updateToolBar asks every
 * enabler, disables each button that has a reason and shows that reason as its tooltip; otherwise
 * the tooltip is the button text. It runs when the bar is shown, and after each added button while
 * the bar is visible. SmartToolBarFactory places a new bar in a wrapper widget's layout.
 */
#include "host/client/framework/SmartToolBar.h"

#include <QBoxLayout>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <QVariant>

namespace vantor {
namespace client {

namespace {

// A plain plus or cross drawn in the palette's text colour.
QIcon kindIcon(int kind, QColor const& colour)
{
    // Any other kind gets a null icon, so the button shows only its text.
    if (kind != SmartToolBar::Add && kind != SmartToolBar::Delete)
        return QIcon();
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(kind == SmartToolBar::Add ? QColor(0x2e, 0x7d, 0x32) : QColor(0xc6, 0x28, 0x28), 2.2));
    Q_UNUSED(colour);
    if (kind == SmartToolBar::Add) {
        // The strokes stay between 3 and 13 on the 16-pixel canvas, leaving room for the
        // antialiased edges.
        painter.drawLine(QPointF(8, 3), QPointF(8, 13));
        painter.drawLine(QPointF(3, 8), QPointF(13, 8));
    } else {
        painter.drawLine(QPointF(4, 4), QPointF(12, 12));
        painter.drawLine(QPointF(12, 4), QPointF(4, 12));
    }
    return QIcon(pixmap);
}

} // namespace

SmartToolBar::SmartToolBar(QWidget* parent) : QWidget(parent), layout_(new QHBoxLayout(this))
{
    // Compact: the row fits under a table in 20 pixels.
    layout_->setContentsMargins(2, 0, 2, 0);
    layout_->setSpacing(4);
    setStyleSheet(QStringLiteral("QToolButton { padding: 0px 2px; margin: 0px; }"));
    // The stretch stays last, so the buttons inserted before it pack to the left.
    layout_->addStretch(1);
}

SmartToolBar::~SmartToolBar() = default;

QToolButton* SmartToolBar::addToolButton(int kind, QString const& text, std::function<void()> action, Enabler enabler,
                                         QString const& identity)
{
    auto button = new QToolButton(this);
    button->setText(text);
    // With identity "grid" and text "Add", the object name is "grid:Add"; with no identity it is
    // just "Add".
    button->setObjectName(identity.isEmpty() ? text : identity + QLatin1Char(':') + text);
    button->setIcon(kindIcon(kind, palette().color(QPalette::ButtonText)));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIconSize(QSize(12, 12));
    button->setMaximumHeight(20);
    button->setAutoRaise(true);
    button->setProperty("toolKind", kind);
    // The action is copied into the lambda, and an empty function makes a click do nothing.
    connect(button, &QToolButton::clicked, this, [action] {
        if (action)
            action();
    });
    // count() - 1 is the stretch's index, so buttons line up left to right in the order they were
    // added.
    layout_->insertWidget(layout_->count() - 1, button);
    entries_.append(Entry{button, text, std::move(enabler)});
    // Enablers are first asked when the tool bar is shown: what they look at (a
    // table's selection) may not be set up yet while buttons are being added.
    if (isVisible())
        updateToolBar();
    return button;
}

void SmartToolBar::updateToolBar()
{
    for (auto const& entry : entries_) {
        // A button without an enabler is always enabled.
        const std::optional<QString> reason = entry.enabler ? entry.enabler() : std::optional<QString>();
        entry.button->setEnabled(!reason);
        entry.button->setToolTip(reason ? *reason : entry.text);
    }
}

void SmartToolBar::showEvent(QShowEvent* event)
{
    updateToolBar();
    QWidget::showEvent(event);
}

QList<QToolButton*> SmartToolBar::buttons() const
{
    QList<QToolButton*> out;
    for (auto const& entry : entries_)
        out << entry.button;
    return out;
}

SmartToolBar* SmartToolBarFactory(QWidget* wrapper)
{
    auto toolBar = new SmartToolBar(wrapper);
    if (wrapper) {
        auto layout = wrapper->layout();
        if (!layout) {
            // A wrapper without a layout gets a vertical one with no margins. An existing layout
            // is reused, so the bar is appended after the widgets already in it.
            layout = new QVBoxLayout(wrapper);
            layout->setContentsMargins(0, 0, 0, 0);
        }
        layout->addWidget(toolBar);
    }
    return toolBar;
}

} // namespace client
} // namespace vantor
