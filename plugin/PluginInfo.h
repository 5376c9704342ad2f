#pragma once

#include <QString>

namespace vantor {
namespace plugins {

// The plug-in's class name and description, without a plug-in object at hand.
class PluginInfo
{
public:
    static QString name();
    static QString description();
};

} // namespace plugins
} // namespace vantor
