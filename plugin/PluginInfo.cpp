/*
 * Answers the plug-in's name and description without a loaded plug-in object, by asking its
 * meta-object and a temporary instance.
 */
#include "plugin/PluginInfo.h"

#include "plugin/SelvaranPlugin.h"

namespace vantor {
namespace plugins {

QString PluginInfo::name()
{
    // Keeps only the last "::" section, so "vantor::plugins::SelvaranPlugin" gives
    // "SelvaranPlugin".
    return QString::fromLatin1(SelvaranPlugin::staticMetaObject.className()).section(QStringLiteral("::"), -1);
}

QString PluginInfo::description()
{
    return SelvaranPlugin().getDescription();
}

} // namespace plugins
} // namespace vantor
