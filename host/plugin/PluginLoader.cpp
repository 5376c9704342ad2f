/*
 * Checks a library's metadata before loading it, so a file that is not a plug-in of this host is
 * refused without running its code. It then loads the library, takes its root object and returns
 * it with the metadata's identifier and class name. Every failure goes through the same path: the
 * text goes into the error, and an empty result comes back.
 */
#include "host/plugin/PluginLoader.h"

#include <QJsonObject>
#include <QPluginLoader>

namespace vantor {
namespace common {

QString PluginLoader::interfacePrefix()
{
    return QStringLiteral("com.vantor.plugins.");
}

PluginLoader::Loaded PluginLoader::load(QString const& path, QString* error)
{
    auto fail = [error](QString const& text) {
        if (error)
            *error = text;
        return Loaded();
    };
    // Owned by nobody: the loader only ever loads, never unloads.
    QPluginLoader loader(path);
    // The hint is set before load(), since hints apply to a load that has not happened yet.
    loader.setLoadHints(loader.loadHints() | QLibrary::PreventUnloadHint);
    const QJsonObject metaData = loader.metaData();
    if (metaData.isEmpty())
        return fail(QStringLiteral("%1 is not a plug-in: %2").arg(path, loader.errorString()));
    const QString iid = metaData.value(QStringLiteral("IID")).toString();
    const QString className = metaData.value(QStringLiteral("className")).toString();
    // For class "Foo" the identifier must be exactly the prefix followed by "Foo"; an empty class
    // name is refused, even when the identifier is the bare prefix.
    if (className.isEmpty() || iid != interfacePrefix() + className)
        return fail(QStringLiteral("%1 is not a plug-in of this host (identifier \"%2\", class \"%3\")")
                        .arg(path, iid, className));
    if (!loader.load())
        return fail(loader.errorString());
    QObject* instance = loader.instance();
    if (!instance)
        return fail(loader.errorString());
    Loaded loaded;
    loaded.instance = instance;
    // The file name as the loader resolved it, not necessarily the path given.
    loaded.path = loader.fileName();
    loaded.iid = iid;
    loaded.className = className;
    return loaded;
}

} // namespace common
} // namespace vantor
