#pragma once

#include "host/core/api/Privilege.h"

#include <QList>
#include <QLocale>
#include <QSet>
#include <QString>

namespace vantor {
namespace common {

// What every plug-in tells the host about itself.
class IPlugin
{
public:
    virtual ~IPlugin() = default;

    // A short, stable identifier ("selvaran").
    virtual QString getID() const = 0;
    virtual QString getVersion() const = 0;
    // The version and the build identifier, "<version>#<build>".
    virtual QString getBuildNumber() const = 0;
    // Both translated in the plug-in's translation context.
    virtual QString getDisplayName() const = 0;
    virtual QString getDescription() const = 0;
    virtual QString getTranslationContext() const = 0;
    // The resource path of the plug-in's translation for the locale; empty when it
    // has none.
    virtual QString getTranslator(QLocale const& locale) const = 0;
    virtual QList<SpecialPrivilege> getSpecialPrivileges() const = 0;
    virtual QSet<QString> getCapabilities() const = 0;
    virtual QSet<QString> getRequirements() const = 0;
    virtual bool hasAllRequirements(QSet<QString> const& capabilities) const = 0;
    virtual bool isServerSideOnly() const = 0;
    // The application version the client shows in place of the host's.
    virtual QString getFakeApiVersion() const = 0;
};

} // namespace common
} // namespace vantor
