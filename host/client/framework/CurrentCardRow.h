#pragma once

#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;

namespace vantor {
namespace db {
class Card;
}
namespace client {

// One card in the card-publishing dialog's list: number, type, state and a button that
// removes the card (or takes a removal back).
//
// States: 0 WaitingForReplacement (a lost card that a temporary card is to replace),
// 1 Current (the user holds it), 2 Pending (chosen in this dialog, published on save),
// 3 Replaced (a temporary card was chosen for it), 4 Removed (taken from the user on
// save).
class CurrentCardRow : public QWidget
{
    Q_OBJECT

public:
    enum CurrentCardState : int { WaitingForReplacement = 0, Current = 1, Pending = 2, Replaced = 3, Removed = 4 };

    // A pending row is a card chosen in the dialog; any other a card the user holds.
    CurrentCardRow(std::shared_ptr<db::Card> card, bool pending, QWidget* parent = nullptr);
    ~CurrentCardRow() override;

    std::shared_ptr<db::Card> getCard() const { return card_; }
    int getCurrentCardState() const { return state_; }
    void setCurrentCardState(int state);
    bool isPending() const { return pending_; }

    // Marks the card as the one a temporary card replaces (state 0).
    void setAsReplacedCard();
    // The temporary card chosen for a card waiting for one (state 3); null takes it back
    // (state 0).
    void setReplacement(std::shared_ptr<db::Card> temporaryCard);
    std::shared_ptr<db::Card> getReplacement() const { return replacement_; }

    // Re-reads the card's number and type.
    void refresh();

    QString numberText() const;
    QString typeText() const;
    QString stateText() const;

signals:
    // The remove button: the row asks to drop a pending card or to take a held one away.
    void removeRequested(std::shared_ptr<vantor::db::Card> card);
    // The same button on a removed card: the removal is taken back.
    void restoreRequested(std::shared_ptr<vantor::db::Card> card);
    void stateChanged(int state);

private:
    void updateTexts();

    std::shared_ptr<db::Card> card_;
    std::shared_ptr<db::Card> replacement_;
    bool pending_;
    int state_;
    QLabel* numberLabel_;
    QLabel* typeLabel_;
    QLabel* stateLabel_;
    QPushButton* button_;
};

} // namespace client
} // namespace vantor
