#pragma once

#include <QString>

namespace vantor {
namespace plugins {

// The plug-in's identity texts as the host shows them.
class PluginInfo
{
public:
    static QString name();
    static QString description();
};

} // namespace plugins
} // namespace vantor
