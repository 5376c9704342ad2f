#pragma once

#include <QWidget>

class QLabel;

namespace vantor {
namespace client {

// The caption row above the card rows: the columns' names, aligned with CurrentCardRow.
class CurrentCardsHeader : public QWidget
{
    Q_OBJECT

public:
    explicit CurrentCardsHeader(QWidget* parent = nullptr);
    ~CurrentCardsHeader() override;

    QStringList captions() const;

private:
    QList<QLabel*> labels_;
};

} // namespace client
} // namespace vantor
