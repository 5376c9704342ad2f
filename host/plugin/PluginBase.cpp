/*
 * Gives the plug-in base its QObject parent and says it is not server-side only.
 */
#include "host/plugin/PluginBase.h"

namespace vantor {
namespace common {

PluginBase::PluginBase(QObject* parent) : QObject(parent) {}

PluginBase::~PluginBase() = default;

bool PluginBase::isServerSideOnly() const
{
    return false;
}

} // namespace common
} // namespace vantor
