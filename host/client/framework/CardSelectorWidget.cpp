/*
 * Turns a typed card number into a chosen card: selectNumber refuses empty, repeated, held or
 * disallowed numbers through onError, and otherwise takes the stored card with its type relation
 * or creates a new one. selected_ holds the choices; additions emit onCardSelected and deselect
 * emits onCardDeselected. refreshCardTypes fills the combo whose item data chosenType reads back.
 */
#include "host/client/framework/CardSelectorWidget.h"

#include "host/client/framework/EntityManager.h"
#include "host/core/entity/Entities.h"
#include "host/core/services/DataSet.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace vantor {
namespace client {

CardSelectorWidget::CardSelectorWidget(std::shared_ptr<EntityManager> entityManager,
                                       std::shared_ptr<EntityManager> snapshotManager,
                                       std::shared_ptr<vexo::common::AsyncTaskService> taskService, QWidget* parent,
                                       bool allowNewCards, bool temporaryCards, bool allowStoredCards,
                                       bool showValidity, bool multipleCards)
    : QWidget(parent), entityManager_(std::move(entityManager)), snapshotManager_(std::move(snapshotManager)),
      taskService_(std::move(taskService)), allowNewCards_(allowNewCards), temporaryCards_(temporaryCards),
      allowStoredCards_(allowStoredCards), showValidity_(showValidity), multipleCards_(multipleCards)
{
    // Registered under the names the header spells out in the signal signatures, so queued
    // connections can carry these pointer types.
    qRegisterMetaType<std::shared_ptr<db::Card>>("std::shared_ptr<vantor::db::Card>");
    qRegisterMetaType<std::shared_ptr<common::DataSet>>("std::shared_ptr<vantor::common::DataSet>");
    setObjectName(QStringLiteral("cardSelectorWidget"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(new QLabel(tr("Card number"), this));
    numberEdit_ = new QLineEdit(this);
    numberEdit_->setObjectName(QStringLiteral("cardNumberEdit"));
    numberEdit_->setMaxLength(64);
    numberEdit_->setPlaceholderText(tr("Type or read a card"));
    layout->addWidget(numberEdit_, 2);
    layout->addWidget(new QLabel(tr("Card type"), this));
    typeCombo_ = new QComboBox(this);
    typeCombo_->setObjectName(QStringLiteral("cardTypeCombo"));
    layout->addWidget(typeCombo_, 1);
    addButton_ = new QPushButton(tr("Add card"), this);
    addButton_->setObjectName(QStringLiteral("addCardButton"));
    layout->addWidget(addButton_);
    // Button and Return both go through selectNumber; the edit is cleared only on success, so a
    // refused number stays for correcting.
    connect(addButton_, &QPushButton::clicked, this, [this]() { selectNumber(numberEdit_->text()); });
    connect(numberEdit_, &QLineEdit::returnPressed, this, [this]() { selectNumber(numberEdit_->text()); });
    refreshCardTypes();
}

CardSelectorWidget::~CardSelectorWidget() = default;

std::shared_ptr<db::Card> CardSelectorWidget::selectedCard() const
{
    return selected_.isEmpty() ? nullptr : selected_.last();
}

void CardSelectorWidget::refreshCardTypes()
{
    // Cleared first so repeated calls do not duplicate items.
    typeCombo_->clear();
    if (!entityManager_)
        return;
    auto types = entityManager_->getAll<db::CardType>();
    // Ordinary cards (function 0) first, then by function and name.
    std::stable_sort(types.begin(), types.end(), [](auto const& a, auto const& b) {
        // Example: types (function 0, "B"), (1, "A"), (0, "A") come out as 0/A, 0/B, 1/A; each
        // item's data is the type id.
        return a->getFunction() != b->getFunction() ? a->getFunction() < b->getFunction()
                                                    : a->getName() < b->getName();
    });
    for (auto const& type : types)
        typeCombo_->addItem(type->getName(), type->getId());
}

std::shared_ptr<db::CardType> CardSelectorWidget::chosenType() const
{
    // With no entity manager or an empty combo there is no type, so new cards get none.
    if (!entityManager_ || typeCombo_->currentIndex() < 0)
        return nullptr;
    return std::static_pointer_cast<db::CardType>(
        entityManager_->getById(db::EntityType::CardType, typeCombo_->currentData().toInt()));
}

void CardSelectorWidget::selectNumber(QString const& typed)
{
    if (!entityManager_)
        return;
    // Surrounding spaces are dropped; an entry of only spaces counts as empty and changes nothing.
    const QString number = typed.trimmed();
    if (number.isEmpty()) {
        emit onError(tr("Enter a card number."));
        return;
    }
    auto card = std::static_pointer_cast<db::Card>(entityManager_->getOne(
        db::EntityType::Card, common::Predicate(common::PredicateOperator::Equal, db::Card::Number, number)));
    std::shared_ptr<common::DataSet> relations;
    if (card) {
        // Each refusal below emits one error and leaves the selection and the edit unchanged.
        if (selected_.contains(card)) {
            emit onError(tr("The card %1 is already chosen.").arg(number));
            return;
        }
        if (card->getUser()) {
            emit onError(tr("The card %1 already belongs to a user.").arg(number));
            return;
        }
        // A matching card that is not stored, or any stored card while allowStoredCards is off, is
        // refused.
        if (!card->isPersistent() || !allowStoredCards_) {
            emit onError(tr("The card %1 cannot be chosen.").arg(number));
            return;
        }
        // The card, its type and the type-to-card relation keyed by both ids travel together, sent
        // after onCardSelected at the end.
        relations = std::make_shared<common::DataSet>();
        relations->addEntities(common::DataSet::EntitySet{card});
        if (auto type = card->getCardType()) {
            relations->addEntities(common::DataSet::EntitySet{type});
            relations->addRelations(common::DataSet::RelationSet{common::RelationWithKeys(
                std::make_shared<db::CardTypeCardsRelation>(), type->getId(), card->getId())});
        }
    } else {
        if (!allowNewCards_) {
            emit onError(tr("There is no card with the number %1.").arg(number));
            return;
        }
        // The new card exists only in this entity manager; it is temporary only when
        // temporaryCards was set.
        card = entityManager_->create<db::Card>();
        card->setNumber(number);
        card->setIsTemporary(temporaryCards_);
        if (auto type = chosenType())
            card->setCardType(type);
    }
    if (!multipleCards_) {
        // Copied because deselect removes from selected_ while the loop runs; each old card emits
        // onCardDeselected before the new one is selected.
        const auto previous = selected_;
        for (auto const& old : previous)
            deselect(old);
    }
    // Appended before the signals so slots already see it through selectedCard().
    selected_ << card;
    numberEdit_->clear();
    emit onCardSelected(card);
    if (relations)
        emit onCardSelectedWithRelations(relations);
}

void CardSelectorWidget::deselect(std::shared_ptr<db::Card> const& card)
{
    // selectNumber refuses duplicates, so one removal takes the card out entirely.
    if (!selected_.removeOne(card))
        return;
    emit onCardDeselected(card);
}

void CardSelectorWidget::reset()
{
    // Unlike deselect this emits nothing.
    selected_.clear();
    numberEdit_->clear();
}

} // namespace client
} // namespace vantor
