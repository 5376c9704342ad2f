#pragma once

#include <QString>

class QObject;

namespace vantor {
namespace common {

// Loads a plug-in library by path with QPluginLoader and hands out its plug-in object.
//
// The library is never unloaded again (the registries and Qt's metatypes keep
// functions of it), so it is loaded with the prevent-unload hint. Its metadata must
// name a plug-in of this host: an identifier under the host's prefix that ends in the
// plug-in's class name.
class PluginLoader
{
public:
    struct Loaded {
        QObject* instance = nullptr;
        QString path;      // the loaded library's file
        QString iid;       // the metadata's identifier
        QString className; // the metadata's class name
    };

    // The host's identifier prefix of plug-ins and of its plug-in interfaces.
    static QString interfacePrefix();

    // Fills `error` and returns an empty result (null instance) on failure.
    static Loaded load(QString const& path, QString* error);
};

} // namespace common
} // namespace vantor
