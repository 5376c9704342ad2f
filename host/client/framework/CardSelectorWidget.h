#pragma once

#include <QMetaType>
#include <QWidget>

#include <memory>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace vexo {
namespace common {
class AsyncTaskService;
}
} // namespace vexo

namespace vantor {
namespace common {
class DataSet;
}
namespace db {
class Card;
class CardType;
} // namespace db
namespace client {

class EntityManager;

// Chooses the card to publish: the operator types (or a desk reader types) a card
// number, picks its type and adds it. A number that no card of the dialog's entity
// manager has makes a new card there; a stored card nobody holds is chosen with its
// relations; a card someone holds, or one already chosen, is refused with an error.
//
// Flags (constructor order): allowNewCards (an unknown number makes a new card),
// temporaryCards (new cards are temporary cards), allowStoredCards (free stored cards
// may be chosen), showValidity (reserved, shows nothing yet), multipleCards (more than
// one card may be chosen; otherwise choosing another card deselects the first).
class CardSelectorWidget : public QWidget
{
    Q_OBJECT

public:
    CardSelectorWidget(std::shared_ptr<EntityManager> entityManager, std::shared_ptr<EntityManager> snapshotManager,
                       std::shared_ptr<vexo::common::AsyncTaskService> taskService, QWidget* parent,
                       bool allowNewCards, bool temporaryCards, bool allowStoredCards, bool showValidity,
                       bool multipleCards);
    ~CardSelectorWidget() override;

    // The card chosen last (null: none).
    std::shared_ptr<db::Card> selectedCard() const;
    QList<std::shared_ptr<db::Card>> selectedCards() const { return selected_; }

    // The same as typing the number and pressing the add button.
    void selectNumber(QString const& number);
    // Drops a chosen card (emits onCardDeselected); unknown cards are ignored.
    void deselect(std::shared_ptr<db::Card> const& card);
    // Forgets every chosen card without signals (a new person was loaded).
    void reset();

    // Reloads the card types offered (after the entity manager was loaded).
    void refreshCardTypes();

    QLineEdit* numberEdit() const { return numberEdit_; }
    QComboBox* cardTypeCombo() const { return typeCombo_; }
    QPushButton* addButton() const { return addButton_; }

signals:
    // (Types spelled out in full: queued connections and spies find them by that name.)
    void onCardSelected(std::shared_ptr<vantor::db::Card> card);
    void onCardSelectedWithRelations(std::shared_ptr<vantor::common::DataSet> dataSet);
    void onCardDeselected(std::shared_ptr<vantor::db::Card> card);
    void onError(QString text);

private:
    std::shared_ptr<db::CardType> chosenType() const;

    std::shared_ptr<EntityManager> entityManager_;
    std::shared_ptr<EntityManager> snapshotManager_;
    std::shared_ptr<vexo::common::AsyncTaskService> taskService_;
    bool allowNewCards_;
    bool temporaryCards_;
    bool allowStoredCards_;
    bool showValidity_;
    bool multipleCards_;
    QList<std::shared_ptr<db::Card>> selected_;
    QLineEdit* numberEdit_;
    QComboBox* typeCombo_;
    QPushButton* addButton_;
};

} // namespace client
} // namespace vantor

// The selector's signals carry these (queued connections, signal spies).
Q_DECLARE_METATYPE(std::shared_ptr<vantor::db::Card>)
Q_DECLARE_METATYPE(std::shared_ptr<vantor::common::DataSet>)
