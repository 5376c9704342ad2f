#pragma once

#include "host/core/entity/Entity.h"

#include <QDateTime>
#include <QString>

#define VANTOR_SELVARAN_VISITORREASONCATEGORY_FIELDS(F) \
    F(Name, QString) \
    F(Code, int)

namespace vantor {
namespace db {

// A visitor-entry reason: its name and the integer code sent to the HFEs.
class Selvaran_VisitorReasonCategory : public Entity
{
    VANTOR_ENTITY_BODY(Selvaran_VisitorReasonCategory, VANTOR_SELVARAN_VISITORREASONCATEGORY_FIELDS)
};

} // namespace db
} // namespace vantor

// Makes every entity class complete for the relation accessors above.
#include "host/core/entity/Entities.h"
