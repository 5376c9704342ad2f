#pragma once

#include <QString>
#include <QToolButton>

namespace vantor {
namespace client {

// A small "i" button beside a heading; hovering or clicking shows its help text.
class InfoButton : public QToolButton
{
    Q_OBJECT

public:
    InfoButton(QString const& text, QWidget* parent = nullptr);
    ~InfoButton() override;

    QString helpText() const { return text_; }

private:
    QString text_;
};

} // namespace client
} // namespace vantor
