/*
 * Builds the bold caption row shown above the card rows. It uses CurrentCardRow's margins and
 * stretch factor 2 so that the three captions line up with the number, type and state labels.
 */
#include "host/client/framework/CurrentCardsHeader.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>

namespace vantor {
namespace client {

CurrentCardsHeader::CurrentCardsHeader(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("currentCardsHeader"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    const QStringList texts{QCoreApplication::translate("CurrentCardsHeader", "Card number"),
                            QCoreApplication::translate("CurrentCardsHeader", "Card type"),
                            QCoreApplication::translate("CurrentCardsHeader", "State")};
    // labels_ keeps the labels in layout order, so captions() returns number, type and state in
    // that order.
    for (QString const& text : texts) {
        auto* label = new QLabel(text, this);
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
        layout->addWidget(label, 2);
        labels_ << label;
    }
    // The place of the rows' button.
    layout->addSpacing(80);
}

CurrentCardsHeader::~CurrentCardsHeader() = default;

QStringList CurrentCardsHeader::captions() const
{
    QStringList texts;
    for (auto* label : labels_)
        texts << label->text();
    return texts;
}

} // namespace client
} // namespace vantor
