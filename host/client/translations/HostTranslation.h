#pragma once

#include <QLocale>
#include <QString>
#include <QStringList>

namespace vantor {
namespace host {

// The translation of the host's own texts (pages, log-in, dialog framework, card
// widgets) that the host library carries, for the clients' --lang.
class HostTranslation
{
public:
    // The resource path of the locale's translation; empty when there is none.
    static QString path(QLocale const& locale);
    // The languages it carries a translation of ("hu"), in order.
    static QStringList languages();
};

} // namespace host
} // namespace vantor
