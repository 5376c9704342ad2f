#include "plugin/PluginInfo.h"

namespace vantor {
namespace plugins {

QString PluginInfo::name()
{
    return QStringLiteral("SelvaranPlugin");
}

QString PluginInfo::description()
{
    return QStringLiteral("This plugin sends movement events to HFEs.");
}

} // namespace plugins
} // namespace vantor
