#pragma once

#include "host/plugin/IPlugin.h"

#include <QObject>

namespace vantor {
namespace common {

// Base of every plug-in object: a QObject that answers IPlugin.
class PluginBase : public QObject, public IPlugin
{
    Q_OBJECT

public:
    explicit PluginBase(QObject* parent = nullptr);
    ~PluginBase() override;

    // Loaded by the client too, unless a plug-in says otherwise.
    bool isServerSideOnly() const override;
};

} // namespace common
} // namespace vantor
