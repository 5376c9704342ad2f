/*
 * Shows one card as a row of number, type and state labels plus a single button. The row's state
 * decides both the state text and what the button asks for. The state setters rebuild every text
 * through updateTexts(), which reads the card again each time, so refresh() picks up edits made to
 * the card. The button never changes the state itself: it only emits removeRequested or
 * restoreRequested, and the owner decides.
 */
#include "host/client/framework/CurrentCardRow.h"

#include "host/core/entity/Entities.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace vantor {
namespace client {

CurrentCardRow::CurrentCardRow(std::shared_ptr<db::Card> card, bool pending, QWidget* parent)
    : QWidget(parent), card_(std::move(card)), pending_(pending), state_(pending ? Pending : Current)
{
    setObjectName(QStringLiteral("currentCardRow"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 6, 2);
    numberLabel_ = new QLabel(this);
    numberLabel_->setObjectName(QStringLiteral("cardNumberLabel"));
    numberLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    typeLabel_ = new QLabel(this);
    typeLabel_->setObjectName(QStringLiteral("cardTypeLabel"));
    stateLabel_ = new QLabel(this);
    stateLabel_->setObjectName(QStringLiteral("cardStateLabel"));
    button_ = new QPushButton(this);
    button_->setObjectName(QStringLiteral("cardRemoveButton"));
    layout->addWidget(numberLabel_, 2);
    layout->addWidget(typeLabel_, 2);
    layout->addWidget(stateLabel_, 2);
    layout->addWidget(button_, 0);
    // The button's meaning is chosen at click time: on a Removed row it asks for a restore, and in
    // every other state it asks for a removal.
    connect(button_, &QPushButton::clicked, this, [this]() {
        if (state_ == Removed)
            emit restoreRequested(card_);
        else
            emit removeRequested(card_);
    });
    updateTexts();
}

CurrentCardRow::~CurrentCardRow() = default;

void CurrentCardRow::setCurrentCardState(int state)
{
    // Setting the same state again neither rebuilds the texts nor emits stateChanged.
    if (state == state_)
        return;
    state_ = state;
    updateTexts();
    emit stateChanged(state_);
}

void CurrentCardRow::setAsReplacedCard()
{
    // The replacement is dropped before the state changes, so the texts rebuilt there show no
    // stale replacement number.
    replacement_.reset();
    setCurrentCardState(WaitingForReplacement);
}

void CurrentCardRow::setReplacement(std::shared_ptr<db::Card> temporaryCard)
{
    replacement_ = std::move(temporaryCard);
    setCurrentCardState(replacement_ ? Replaced : WaitingForReplacement);
    // The texts are rebuilt again because, when the state stays Replaced and only the temporary
    // card differs, setCurrentCardState returns early and "Replaced by" would keep the old number.
    updateTexts();
}

void CurrentCardRow::refresh()
{
    updateTexts();
}

QString CurrentCardRow::numberText() const
{
    return numberLabel_->text();
}

QString CurrentCardRow::typeText() const
{
    return typeLabel_->text();
}

QString CurrentCardRow::stateText() const
{
    return stateLabel_->text();
}

void CurrentCardRow::updateTexts()
{
    numberLabel_->setText(card_ ? card_->getNumber() : QString());
    auto type = card_ ? card_->getCardType() : nullptr;
    // A missing card or a card without a type shows a placeholder instead of an empty type column.
    typeLabel_->setText(type ? type->getName() : QCoreApplication::translate("CurrentCardRow", "(No card type)"));
    switch (state_) {
    case WaitingForReplacement:
        stateLabel_->setText(QCoreApplication::translate("CurrentCardRow", "To be replaced"));
        break;
    case Pending:
        stateLabel_->setText(QCoreApplication::translate("CurrentCardRow", "New"));
        break;
    case Replaced:
        stateLabel_->setText(QCoreApplication::translate("CurrentCardRow", "Replaced by %1")
                                 .arg(replacement_ ? replacement_->getNumber() : QString()));
        break;
    case Removed:
        stateLabel_->setText(QCoreApplication::translate("CurrentCardRow", "Removed on save"));
        break;
    // Current, and any state value outside the enum, shows "Current".
    default:
        stateLabel_->setText(QCoreApplication::translate("CurrentCardRow", "Current"));
        break;
    }
    // The caption follows the click handler: "Keep" on a Removed row, where the button restores,
    // and "Remove" everywhere else.
    button_->setText(state_ == Removed ? QCoreApplication::translate("CurrentCardRow", "Keep")
                                       : QCoreApplication::translate("CurrentCardRow", "Remove"));
}

} // namespace client
} // namespace vantor
