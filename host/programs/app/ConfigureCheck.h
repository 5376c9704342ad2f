#pragma once

#include <QByteArray>
#include <QString>

namespace vantor {
namespace host {

// What the host program's configure command checks before it stores anything: an
// HFE's base URL and the client certificate bundle. Each check gives an empty text
// when the value is good, otherwise the reason in words, naming the value.
class ConfigureCheck
{
public:
    // An absolute https URL with a host name.
    static QString baseUrl(QString const& url);
    // A readable PKCS#12 file that opens with the password and holds a private key and
    // its certificate: missing, unreadable, not PKCS#12, wrong password, no private key.
    static QString clientBundle(QString const& path, QByteArray const& password);
};

} // namespace host
} // namespace vantor
