#pragma once

#include <QString>

#include <functional>

namespace vantor {
namespace common {

// Texts stored in the database (guest-type names, ...) shown in the user's language.
class Localizer
{
public:
    using Translator = std::function<QString(QString const&)>;

    // The translator's text when one is given and answers; otherwise the application's
    // translation of the text in the context; the text itself when neither has one.
    static QString localize(QString const& text, const char* context, Translator const& translator = Translator());
};

} // namespace common
} // namespace vantor
