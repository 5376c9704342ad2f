/*
 * Builds a muted title, an optional explanation and optional extra widgets, optionally centred,
 * and hides or shows the block by a caller-given condition. The constructor lays the block out
 * once and applies the condition. Callers call updatePlaceholder again whenever the condition may
 * have changed.
 */
#include "host/client/framework/PlaceholderTutorial.h"

#include <QBoxLayout>
#include <QLabel>

namespace vantor {
namespace client {

PlaceholderTutorial::PlaceholderTutorial(QWidget* parent, QString const& title, QString const& text,
                                         QList<QWidget*> widgets, std::function<bool()> condition, bool centered)
    : QWidget(parent), title_(new QLabel(title, this)), text_(new QLabel(text, this)), condition_(std::move(condition))
{
    auto layout = new QVBoxLayout(this);
    // Stretches above and below the content centre it vertically. Without centring, the content
    // starts at the top.
    if (centered)
        layout->addStretch(1);
    QFont font = title_->font();
    // The title is 1.25 times the label's default size; a 10-point font becomes 12.5 points.
    font.setPointSizeF(font.pointSizeF() * 1.25);
    title_->setFont(font);
    title_->setWordWrap(true);
    text_->setWordWrap(true);
    QPalette muted = palette();
    // The disabled text colour is put in as the normal text colour, so both labels read as muted
    // while they stay enabled.
    muted.setColor(QPalette::WindowText, muted.color(QPalette::Disabled, QPalette::WindowText));
    title_->setPalette(muted);
    text_->setPalette(muted);
    const Qt::Alignment alignment = centered ? Qt::AlignHCenter : Qt::AlignLeft;
    title_->setAlignment(alignment);
    text_->setAlignment(alignment);
    // An empty explanation hides its label, so the label takes no room in the layout.
    text_->setVisible(!text.isEmpty());
    layout->addWidget(title_);
    layout->addWidget(text_);
    // Null widgets are skipped; the others take the same alignment as the labels.
    for (auto widget : widgets)
        if (widget)
            layout->addWidget(widget, 0, alignment);
    if (centered)
        layout->addStretch(1);
    updatePlaceholder();
}

PlaceholderTutorial::~PlaceholderTutorial() = default;

// An empty std::function counts as a passing condition.
void PlaceholderTutorial::updatePlaceholder()
{
    // Hidden while the condition fails; shown again only if it was hidden here.
    if (condition_ && !condition_())
        hide();
    else if (isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide))
        show();
}

QString PlaceholderTutorial::title() const
{
    return title_->text();
}

QString PlaceholderTutorial::text() const
{
    return text_->text();
}

} // namespace client
} // namespace vantor
