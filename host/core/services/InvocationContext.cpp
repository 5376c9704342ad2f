/*
 * Keeps a per-thread count of open contexts; closing with none open only logs a warning, so the
 * count never drops below zero.
 */
#include "host/core/services/InvocationContext.h"

#include <QDebug>

namespace vantor {
namespace backend {

namespace {
thread_local int openContexts = 0;
}

void InvocationContext::CreateContext()
{
    ++openContexts;
}

void InvocationContext::DisposeContext()
{
    if (openContexts == 0) {
        qWarning() << "InvocationContext: closed more often than opened";
        return;
    }
    --openContexts;
}

int InvocationContext::depth()
{
    return openContexts;
}

} // namespace backend
} // namespace vantor
